#pragma once
#include "console/DM1.h"
#include "console/OnceLog.h"
#include "console/OpcClientFramer.h"
#include "console/OpcWaitingBudget.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QTimer;

// The write buffer `writebuf` between the OPC clients and the DTUs: each
// connection's bytes become commands (OpcClientFramer), stored as rows;
// each tick executes rows. It bounds what the clients may have waiting
// (OpcWaitingBudget) and what one tick executes, keeps the commands a
// locked database could not store until the next tick, and executes a row
// only after it has deleted it, so that no command runs twice.
//
// A client is a peer address: its connections, those that left included,
// are one client. The commands of one connection run in the order it wrote
// them. The rows of the clients take turns: each tick takes the oldest row
// of each client in turn, and of the rows other programs stored, so that
// no client's flood holds up another's commands, a client that connects
// for each command included. GUI thread.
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
        // Milliseconds of a steady clock (default: the monotonic clock).
        std::function<qint64()> msClock;
    };

    OpcWriteBuffer(TDataModule1& dm, Hooks hooks);
    ~OpcWriteBuffer();

    // A connection from the peer address.
    void clientConnected(ClientId connection, const QString& peer);
    // One read of a connection: the commands it ends, stored in order in
    // one transaction, or kept while the database is locked. A refused
    // command is logged (once for a connection until one of its commands is
    // taken again); so is a line left unended, which does not run.
    void read(ClientId connection, QByteArrayView block);
    // The connection went away, closed or reset (OpcClientFramer::end);
    // its commands still wait, and run.
    void clientLeft(ClientId connection, bool reset = false);
    // The program ends: what every connection sent ends as its close
    // would end it, and the commands kept are stored, as long as the database lets its
    // statements wait. Those it cannot store are logged, their number and
    // each of them, as not run. Returns how many.
    int finish();

    // One tick: stores the commands kept while the database was locked,
    // then takes at most MaxRowsPerTick rows, the clients' in turn, and
    // executes them. A row the database cannot delete now (locked) ends
    // this tick's rows and is its client's first at the next tick; a row
    // refused for good (a trigger) is logged and not executed, and the rows
    // behind it still run; a failed control call ends this tick's rows with
    // "Write Buf Failed".
    void poll();

    // Commands of the connection's client (its peer address) waiting.
    int waitingOf(ClientId connection) const;
    int waiting() const { return budget_.waiting(); }
    // Commands a locked database could not store yet.
    int keptCount() const { return int(kept_.size()); }
    // Bytes the connections sent that no command or line end has taken yet.
    qsizetype unendedBytes() const;

private:
    using SourceId = OpcWaitingBudget::ClientId;
    struct Kept {
        SourceId source;
        OpcWriteCommand command;
    };
    struct ClientState {
        SourceId source = 0;
        OpcClientFramer framer;
        bool refusedLong = false; // logged, until a command is taken
        bool refusedFull = false;
    };
    // The items a connection's framer ended.
    void take(ClientId connection, const QList<OpcClientFramer::Item>& items);
    // Held reads whose time has come; the timer set for the next.
    void timeReached();
    void armTimer();
    // Forgets the peer address of a source nothing counts any more.
    void dropSourceIfIdle(SourceId source);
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
    QHash<QString, SourceId> sources_;     // peer addresses counted in the budget
    SourceId nextSource_ = 1;
    std::unique_ptr<QTimer> timer_;        // the next held reads' time
    QList<Kept> kept_;                     // not stored yet, in order of arrival
    std::map<qint64, SourceId> stored_;    // rows stored, by key, not executed yet
    qint64 othersAfter_ = 0;               // other programs' rows: the walk goes on behind this row
    uint64_t turns_ = 0;                   // ticks taken: who comes first in the next
};
