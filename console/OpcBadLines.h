#pragma once
#include "console/OnceLog.h"

#include <QString>
#include <QStringList>
#include <functional>

class TDataModule1;

// The lines a DTU's OPC items get when it goes away: ID + "." + LeafName +
// "=BAD" for each of its leafinfo rows, in the order returned. While the
// database is locked the names cannot be read: the DTU waits here (the
// failure logged once) and each tick reads them again until it can; a
// login of the DTU meanwhile drops it, its items being good again. GUI
// thread.
class OpcBadLines {
public:
    OpcBadLines(TDataModule1& dm, std::function<void(const QString& line)> queue,
                std::function<void(const QString& line)> log);

    // Queues the DTU's lines, or keeps it while the database is locked.
    // Raises DatabaseError when its names cannot be read otherwise.
    void disconnected(const QString& id);
    void loggedIn(const QString& id);
    // Queues the lines of the DTUs kept, in the order they went away, as
    // far as the database lets it. A DTU whose names cannot be read for
    // another reason is dropped and the error raised.
    void retry();

    // The DTUs whose lines wait, in the order they went away.
    const QStringList& waiting() const { return waiting_; }

private:
    // False when the database is locked.
    bool queueLines(const QString& id);

    TDataModule1& dm_;
    std::function<void(const QString&)> queue_;
    OnceLog failures_;
    QStringList waiting_;
};
