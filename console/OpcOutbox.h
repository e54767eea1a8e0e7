#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The lines waiting for the OPC clients. Each queued item is the text
// followed by CR LF; taking the outbox joins every item followed by one more
// CR LF (so a value line reaches a client as "ID.Key=value" CR LF CR LF) and
// empties it. GUI thread.
//
// The outbox is emptied once a second while Timer1 runs; while it is off
// (service stopped, the serial relay still queueing) it keeps the newest
// MaxItems lines and drops the oldest: a client that connects later wants
// current values, and memory stays bounded.
class OpcOutbox {
public:
    static constexpr qsizetype MaxItems = 10000;

    // QueueOpcLine: one item.
    void queue(const QString& text);

    bool isEmpty() const { return items_.isEmpty(); }
    const QStringList& items() const { return items_; }

    // Every item followed by CR LF, in queue order; the outbox is empty after.
    QString takeAll();

private:
    QStringList items_;
};

// Where a flush hands the taken text: every connected OPC client. Unset
// while no client can be served; the text is then dropped.
using OpcSender = std::function<void(const QString& text)>;
