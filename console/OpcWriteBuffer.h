#pragma once
#include "console/DM1.h"
#include "console/OnceLog.h"
#include "console/OpcCommandReader.h"
#include "console/OpcWaitingBudget.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>

// The write buffer `writebuf` between the OPC clients and the DTUs: each
// client's bytes become commands, stored as rows; each tick executes rows.
// It bounds what the clients may have waiting (OpcWaitingBudget) and what
// one tick executes, keeps the commands a locked database could not store
// until the next tick, and executes a row only after it has deleted it, so
// that no command runs twice.
//
// The commands of one client run in the order it wrote them. The rows of
// the clients take turns: each tick takes the oldest row of each connected
// client in turn, of the clients that have left together, and of the rows
// other programs stored, so that no client's flood holds up another's
// commands. GUI thread.
class OpcWriteBuffer {
public:
    using ClientId = uint64_t;

    // Rows one tick executes; the rest wait for the next ticks.
    // Each is deleted on its own before it runs (a sync of the file each).
    static constexpr int MaxRowsPerTick = 20;
    static constexpr int MaxWaitingPerClient = OpcWaitingBudget::MaxPerClient;
    static constexpr int MaxWaiting = OpcWaitingBudget::MaxTotal;
    static constexpr int WaitingShare = OpcWaitingBudget::Share;

    struct Hooks {
        std::function<void(const QString& line)> log;
        // A command the database refused to store (it is lost): the
        // application's error message.
        std::function<void(const QString& text)> reportError;
        // Executes one row through the control; raises when the call fails.
        std::function<void(const TDataModule1::WriteRow& row)> execute;
    };

    OpcWriteBuffer(TDataModule1& dm, Hooks hooks);

    void clientConnected(ClientId client);
    // One read of a client: the commands it ends, stored in order in one
    // transaction, or kept while the database is locked. A refused command
    // is logged (once for a client until one of its commands is taken
    // again).
    void read(ClientId client, QByteArrayView block);
    // The client was quiet for a while: the line it has not ended ends.
    void quiet(ClientId client);
    // The client went away: the line it has not ended ends; its commands
    // still wait, and run.
    void clientLeft(ClientId client);

    // One tick: stores the commands kept while the database was locked,
    // then takes at most MaxRowsPerTick rows, the clients' in turn, and
    // executes them. A row the database cannot delete now (locked) ends
    // this tick's rows and is its client's first at the next tick; a row
    // refused for good (a trigger) is logged and not executed, and the rows
    // behind it still run; a failed control call ends this tick's rows with
    // "Write Buf Failed".
    void poll();

    int waitingOf(ClientId client) const { return budget_.waitingOf(client); }
    int waiting() const { return budget_.waiting(); }
    // Commands a locked database could not store yet.
    int keptCount() const { return int(kept_.size()); }
    // Whether the client has begun a line it has not ended.
    bool inLine(ClientId client) const;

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
    // The commands and refused lines a client's reader ended.
    void take(ClientId client, const QList<OpcCommandReader::Item>& items);
    // Stores the commands in one transaction; false when the database was
    // locked (none is stored). A command the database refuses otherwise is
    // reported and lost, with the others.
    bool store(const QList<Kept>& commands);
    void storeKept();
    void forget(qint64 key);
    // This tick's rows: the keys of at most MaxRowsPerTick rows, the
    // clients' and the other programs' (`others`) in turn.
    QList<qint64> turn(const QList<qint64>& others);

    TDataModule1& dm_;
    Hooks hooks_;
    OnceLog failures_;
    OpcWaitingBudget budget_;
    QHash<ClientId, ClientState> clients_; // connected
    QList<Kept> kept_;                     // not stored yet, in order of arrival
    std::map<qint64, ClientId> stored_;    // rows stored, by key, not executed yet
    qint64 othersAfter_ = 0;               // other programs' rows: the walk goes on behind this row
    uint64_t turns_ = 0;                   // ticks taken: who comes first in the next
};
