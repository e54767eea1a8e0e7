#pragma once
#include <QHash>
#include <algorithm>
#include <cstdint>

// How many OPC commands may wait to be executed (kept while the database
// is locked, or stored in writebuf): at most MaxPerClient of one client and
// MaxTotal of all clients together. A client here is where the commands
// come from, one peer address: its connections, those that have left
// included, count as one, so that a program that reconnects again and
// again holds no more than one that stays. Of the total, each connected
// client holds a share of its own (Share commands) that no other client
// can take: clients that flood the console fill only what is not held,
// and the commands of clients no longer connected count there too.
//
// A client is given its share when it connects, or as soon as the
// commands waiting leave room for it; it keeps it until its last
// connection leaves. So the shares held and what waits beyond them never
// pass MaxTotal. GUI thread.
class OpcWaitingBudget {
public:
    using ClientId = uint64_t;

    static constexpr int MaxPerClient = 200;
    static constexpr int MaxTotal = 1000;
    static constexpr int MaxClients = 16; // the clients the bridge serves at once
    static constexpr int Share = MaxTotal / MaxClients;

    // One more connection of the client.
    void connected(ClientId client);
    // One connection fewer; with the last its share is given back. Its
    // waiting commands stay counted.
    void left(ClientId client);

    // One more command of a connected client, when it may have one more
    // waiting; false: refused.
    bool take(ClientId client);
    // One command of the client ran or was dropped.
    void release(ClientId client);

    int waitingOf(ClientId client) const;
    int waiting() const { return total_; }
    // Whether the client holds its share.
    bool holdsShare(ClientId client) const;
    // Whether the client is counted: connected, or with commands waiting.
    bool counts(ClientId client) const { return clients_.contains(client); }

private:
    struct Client {
        int waiting = 0;
        int connections = 0;
        bool share = false;
    };
    int inShare(const Client& c) const { return c.share ? std::min(c.waiting, Share) : 0; }
    int unshared() const { return MaxTotal - shares_ * Share; }
    void tryShare(Client& c);

    QHash<ClientId, Client> clients_;
    int total_ = 0;
    int shares_ = 0;  // clients holding their share
    int outside_ = 0; // commands waiting beyond the shares held: at most unshared()
};
