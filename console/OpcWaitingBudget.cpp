/*
 * Tracks, per client, its connections, its waiting commands and whether it holds a reserved share.
 * It also keeps totals: shares_ held, and outside_, the commands counted beyond any share. take
 * fills a client's share first, then draws from the unshared pool, MaxTotal minus the shares held.
 * left gives a share back and moves the commands it held into outside_; release undoes one take. A
 * client's entry is erased once it has neither connections nor waiting commands.
 */
#include "console/OpcWaitingBudget.h"

#include <algorithm>

// With 16 clients at 62 each (1000/16 truncated), all shares total 992, leaving 8 unshared.
static_assert(OpcWaitingBudget::MaxClients * OpcWaitingBudget::Share <= OpcWaitingBudget::MaxTotal);
static_assert(OpcWaitingBudget::Share <= OpcWaitingBudget::MaxPerClient);

void OpcWaitingBudget::connected(ClientId client)
{
    Client& c = clients_[client];
    ++c.connections;
    tryShare(c);
}

void OpcWaitingBudget::tryShare(Client& c)
{
    if (c.share || shares_ >= MaxClients)
        return;
    // Its commands within the share no longer wait outside: room for the
    // share is room for them too.
    const int moved = std::min(c.waiting, Share);
    // Example: with 3 shares held, outside_ 810 and c.waiting 10, the check compares 800 with 1000
    // - 4*62 = 752, so the share is refused.
    if (outside_ - moved > MaxTotal - (shares_ + 1) * Share)
        return;
    c.share = true;
    ++shares_;
    outside_ -= moved;
}

void OpcWaitingBudget::left(ClientId client)
{
    const auto it = clients_.find(client);
    // An unknown client or an extra left is ignored, so connections never goes below zero.
    if (it == clients_.end() || it->connections == 0)
        return;
    if (--it->connections > 0)
        return;
    // The share given back makes room for its commands within it.
    outside_ += inShare(*it);
    if (it->share)
        --shares_;
    it->share = false;
    // A client with commands waiting stays counted, so later releases find it; all its commands
    // now count in outside_.
    if (it->waiting == 0)
        clients_.erase(it);
}

bool OpcWaitingBudget::take(ClientId client)
{
    const auto it = clients_.find(client);
    if (it == clients_.end() || it->connections == 0 || it->waiting >= MaxPerClient)
        return false;
    Client& c = *it;
    // Releases may have made room for a share, so take tries again.
    tryShare(c);
    if (c.share && c.waiting < Share) {
        ++c.waiting;
        ++total_;
        return true;
    }
    // Beyond the share, or without one, the command needs room in the unshared pool.
    if (outside_ >= unshared())
        return false;
    ++c.waiting;
    ++total_;
    ++outside_;
    return true;
}

void OpcWaitingBudget::release(ClientId client)
{
    const auto it = clients_.find(client);
    if (it == clients_.end() || it->waiting == 0)
        return;
    // Mirrors take: a share holder's first Share commands sit in its share, and only those above
    // it count in outside_.
    if (!it->share || it->waiting > Share)
        --outside_;
    --it->waiting;
    --total_;
    if (it->waiting == 0 && it->connections == 0)
        clients_.erase(it);
}

int OpcWaitingBudget::waitingOf(ClientId client) const
{
    // An unknown client yields a default Client, so 0.
    return clients_.value(client).waiting;
}

bool OpcWaitingBudget::holdsShare(ClientId client) const
{
    return clients_.value(client).share;
}
