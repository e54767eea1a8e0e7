// How many OPC commands may wait: per client, in all, and the share each
// connected client keeps whatever the others do.
#include "console/OpcWaitingBudget.h"

#include <gtest/gtest.h>

namespace {

constexpr int kShare = OpcWaitingBudget::Share;
constexpr int kPerClient = OpcWaitingBudget::MaxPerClient;
constexpr int kTotal = OpcWaitingBudget::MaxTotal;

// Takes up to n commands of the client; returns how many were taken.
int takeUpTo(OpcWaitingBudget& budget, OpcWaitingBudget::ClientId client, int n)
{
    int taken = 0;
    while (taken < n && budget.take(client))
        ++taken;
    return taken;
}

} // namespace

TEST(OpcWaitingBudgetTest, AClientHasItsBoundAndAllClientsTogetherTheirs)
{
    OpcWaitingBudget budget;
    budget.connected(1);
    EXPECT_EQ(takeUpTo(budget, 1, 1000), kPerClient);
    EXPECT_EQ(budget.waitingOf(1), kPerClient);
    budget.release(1);
    EXPECT_TRUE(budget.take(1)); // one ran: one more may wait

    // Clients connecting one after another fill what may wait, each
    // keeping room for the shares of those still connected.
    int total = kPerClient;
    for (OpcWaitingBudget::ClientId c = 2; c <= 16; ++c) {
        budget.connected(c);
        total += takeUpTo(budget, c, kPerClient);
        EXPECT_EQ(budget.waiting(), total);
        EXPECT_LE(budget.waiting(), kTotal);
    }
    EXPECT_EQ(total, kTotal);
    // Not one more, from anyone.
    for (OpcWaitingBudget::ClientId c = 1; c <= 16; ++c)
        EXPECT_FALSE(budget.take(c)) << c;
    // A command of a client not connected is none.
    EXPECT_FALSE(budget.take(99));
}

TEST(OpcWaitingBudgetTest, AClientThatReconnectsToFloodLeavesTheOthersTheirShares)
{
    OpcWaitingBudget budget;
    budget.connected(1); // the OPC server, quiet for now
    // A program that fills what it may and reconnects, a hundred times.
    OpcWaitingBudget::ClientId next = 100;
    for (int round = 0; round < 100; ++round) {
        budget.connected(next);
        takeUpTo(budget, next, kPerClient);
        budget.left(next++);
        ASSERT_LE(budget.waiting(), kTotal) << round;
    }
    EXPECT_EQ(budget.waiting(), kTotal - kShare); // all but the server's share
    // The server's commands are taken, up to its share.
    EXPECT_EQ(takeUpTo(budget, 1, kPerClient), kShare);
    EXPECT_EQ(budget.waiting(), kTotal);

    // Commands that ran make room again, beyond the shares, for anyone.
    for (int i = 0; i < 10; ++i)
        budget.release(100);
    budget.connected(next);
    EXPECT_EQ(takeUpTo(budget, next, kPerClient), 10);
}

TEST(OpcWaitingBudgetTest, AClientThatConnectsWhileAllIsTakenGetsItsShareOnceThereIsRoom)
{
    OpcWaitingBudget budget;
    for (OpcWaitingBudget::ClientId c = 1; c <= 5; ++c) {
        budget.connected(c);
        takeUpTo(budget, c, kPerClient);
        budget.left(c);
    }
    ASSERT_EQ(budget.waiting(), kTotal);
    budget.connected(50);
    EXPECT_FALSE(budget.holdsShare(50));
    EXPECT_FALSE(budget.take(50));
    // Room for its share comes as the others' commands run.
    for (int i = 0; i < kShare; ++i)
        budget.release(1);
    EXPECT_TRUE(budget.take(50));
    EXPECT_TRUE(budget.holdsShare(50));
    EXPECT_EQ(takeUpTo(budget, 50, kPerClient), kShare - 1);
    EXPECT_EQ(budget.waiting(), kTotal);
    // Leaving, it gives its share back; its commands still count.
    budget.left(50);
    EXPECT_EQ(budget.waitingOf(50), kShare);
    EXPECT_EQ(budget.waiting(), kTotal);
    for (int i = 0; i < kShare; ++i)
        budget.release(50);
    EXPECT_EQ(budget.waitingOf(50), 0);
    EXPECT_EQ(budget.waiting(), kTotal - kShare);
}
