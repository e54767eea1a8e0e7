#pragma once
#include "console/DM1.h"
#include "console/OnceLog.h"
#include "console/OpcCommandReader.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>

// The write buffer `writebuf` between the OPC clients and the DTUs: each
// client's reads become commands, stored as rows; each tick executes the
// rows. It bounds what the clients may have waiting and what one tick
// executes, keeps the commands a locked database could not store until the
// next tick, and executes a row only after it has deleted it, so that no
// command runs twice. GUI thread.
class OpcWriteBuffer {
public:
    using ClientId = uint64_t;

    // Rows one tick executes; the rest wait for the next ticks.
    // Each is deleted on its own before it runs (a sync of the file each).
    static constexpr int MaxRowsPerTick = 20;
    // Commands of one client, and of all clients together (also of clients
    // that have left), stored or kept and not executed yet: beyond them a
    // command is refused.
    static constexpr int MaxWaitingPerClient = 200;
    static constexpr int MaxWaiting = 1000;

    struct Hooks {
        std::function<void(const QString& line)> log;
        // A command the database refused to store (it is lost): the
        // application's error message.
        std::function<void(const QString& text)> reportError;
        // Executes one row through the control; raises when the call fails.
        std::function<void(const TDataModule1::WriteRow& row)> execute;
    };

    OpcWriteBuffer(TDataModule1& dm, Hooks hooks);

    // One read of a client: its commands, stored in order in one
    // transaction, or kept while the database is locked. A refused command
    // is logged (once for a client until one of its commands is taken
    // again).
    void read(ClientId client, QByteArrayView block);
    void clientLeft(ClientId client);

    // One tick: stores the commands kept while the database was locked,
    // then takes and executes at most MaxRowsPerTick rows, in table order,
    // from where the previous tick stopped (after the last row, from the
    // first again). A row that cannot be deleted is logged and not
    // executed, and the rows behind it still run; a failed control call
    // ends this tick's rows with "Write Buf Failed".
    void poll();

    int waitingOf(ClientId client) const { return waiting_.value(client); }
    int waiting() const { return waitingTotal_; }
    // Commands a locked database could not store yet.
    int keptCount() const { return int(kept_.size()); }

private:
    struct Kept {
        ClientId client;
        OpcWriteCommand command;
    };
    struct ClientState {
        OpcCommandReader reader;
        bool refusedLong = false; // logged, until a command is taken
        bool refusedFull = false;
    };
    void hold(ClientId client);
    void release(ClientId client);
    // Stores the commands in one transaction; false when the database was
    // locked (none is stored). A command the database refuses otherwise is
    // reported and lost, with the others.
    bool store(const QList<Kept>& commands);
    void storeKept();
    void forget(qint64 key);
    void reconcile(qint64 afterKey, const QList<TDataModule1::WriteRow>& rows, bool toTheEnd);

    TDataModule1& dm_;
    Hooks hooks_;
    OnceLog failures_;
    QHash<ClientId, ClientState> clients_;
    QList<Kept> kept_;                 // not stored yet, in order of arrival
    std::map<qint64, ClientId> stored_; // rows stored, by key, not executed yet
    QHash<ClientId, int> waiting_;     // kept and stored commands of each client
    int waitingTotal_ = 0;
    qint64 afterKey_ = 0;              // the poll goes on behind this row
};
