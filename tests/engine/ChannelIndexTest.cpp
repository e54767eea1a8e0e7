// The registry's indexes (by ID, by identity) against plain maps, through
// growth and removals in every order: a removal must never hide an entry
// behind it.
#include "engine/ChannelIndex.h"
#include "engine/DTUChannel.h"
#include "engine/IdentIndex.h"

#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace {

QByteArray idOf(int n)
{
    return QByteArray::number(n).rightJustified(8, '0');
}

} // namespace

TEST(ChannelIndexTest, FindsEveryRegisteredIdThroughGrowthAndRemovals)
{
    ChannelIndex index;
    std::vector<std::unique_ptr<TDTUChannel>> owned;
    std::map<QByteArray, TDTUChannel*> expected;
    QRandomGenerator random(25);
    // Sequential IDs (as fleets are numbered) and scattered ones.
    for (int i = 0; i < 3000; ++i) {
        const QByteArray id = i % 3 == 0 ? idOf(int(random.bounded(99999999))) : idOf(i);
        if (expected.count(id))
            continue;
        owned.push_back(std::make_unique<TDTUChannel>(nullptr, id, "123456"));
        index.insert(owned.back().get());
        expected[id] = owned.back().get();
    }
    ASSERT_EQ(index.size(), expected.size());
    for (const auto& [id, c] : expected)
        ASSERT_EQ(index.find(id), c) << id.constData();

    // Remove every other one in a scrambled order; all others stay found.
    std::vector<TDTUChannel*> order;
    for (const auto& [id, c] : expected)
        order.push_back(c);
    for (size_t i = order.size() - 1; i > 0; --i)
        std::swap(order[i], order[random.bounded(quint32(i + 1))]);
    for (size_t i = 0; i < order.size(); i += 2) {
        index.erase(order[i]);
        expected.erase(order[i]->DTUID);
    }
    EXPECT_EQ(index.size(), expected.size());
    for (const auto& [id, c] : expected)
        ASSERT_EQ(index.find(id), c) << id.constData();
    for (size_t i = 0; i < order.size(); i += 2)
        EXPECT_EQ(index.find(order[i]->DTUID), nullptr);
}

TEST(ChannelIndexTest, OnlyTheExactEightBytesFindAChannel)
{
    ChannelIndex index;
    TDTUChannel c(nullptr, "ABC00001", "123456");
    EXPECT_EQ(index.find("ABC00001"), nullptr); // empty
    index.insert(&c);
    EXPECT_EQ(index.find("ABC00001"), &c);
    for (const QByteArray& other : {QByteArray("abc00001"), QByteArray("ABC0000"), QByteArray("ABC000010"),
                                    QByteArray(), QByteArray("ABC00002")})
        EXPECT_EQ(index.find(other), nullptr) << other.constData();
    index.erase(&c);
    EXPECT_EQ(index.find("ABC00001"), nullptr);
    EXPECT_EQ(index.size(), 0u);
}

TEST(IdentIndexTest, FindsEveryHolderOfAnIdentityThroughChangesInEveryOrder)
{
    IdentIndex index;
    std::vector<std::unique_ptr<TDTUChannel>> owned;
    std::multimap<QByteArray, TDTUChannel*> expected;
    QRandomGenerator random(15);
    // Identities shared by several DTUs, as a misconfigured fleet has them.
    for (int i = 0; i < 2000; ++i) {
        owned.push_back(std::make_unique<TDTUChannel>(nullptr, idOf(i), "123456"));
        owned.back()->LinkIdent = "ident-" + QByteArray::number(random.bounded(700));
        index.insert(owned.back().get());
        expected.emplace(owned.back()->LinkIdent, owned.back().get());
    }
    auto holders = [&](const QByteArray& ident) {
        std::vector<TDTUChannel*> found;
        index.forEach(ident, [&](TDTUChannel* c) { found.push_back(c); });
        std::sort(found.begin(), found.end());
        return found;
    };
    auto expectedHolders = [&](const QByteArray& ident) {
        std::vector<TDTUChannel*> found;
        for (auto [it, end] = expected.equal_range(ident); it != end; ++it)
            found.push_back(it->second);
        std::sort(found.begin(), found.end());
        return found;
    };
    // Take out a third of them, in a scrambled order, as logins move
    // identities about.
    for (int i = 0; i < 700; ++i) {
        TDTUChannel* c = owned[random.bounded(quint32(owned.size()))].get();
        if (c->LinkIdent.isEmpty())
            continue;
        index.erase(c);
        for (auto [it, end] = expected.equal_range(c->LinkIdent); it != end; ++it)
            if (it->second == c) {
                expected.erase(it);
                break;
            }
        c->LinkIdent.clear();
    }
    EXPECT_EQ(index.size(), expected.size());
    for (int n = 0; n < 700; ++n) {
        const QByteArray ident = "ident-" + QByteArray::number(n);
        ASSERT_EQ(holders(ident), expectedHolders(ident)) << ident.constData();
    }
    EXPECT_TRUE(holders("nobody").empty());
}

TEST(IdentIndexTest, EntriesStayFoundWhenTheHostChangesQtsHashSeed)
{
    // The index hashes with the seed it took when it was made: a host that
    // changes Qt's global seed later leaves no entry behind a wrong home.
    const size_t before = size_t(QHashSeed::globalSeed());
    IdentIndex index;
    std::vector<std::unique_ptr<TDTUChannel>> owned;
    for (int i = 0; i < 40; ++i) {
        owned.push_back(std::make_unique<TDTUChannel>(nullptr, idOf(i), "123456"));
        owned.back()->LinkIdent = "ident-" + QByteArray::number(i);
        index.insert(owned.back().get());
    }
    if (before == 0)
        QHashSeed::resetRandomGlobalSeed();
    else
        QHashSeed::setDeterministicGlobalSeed();
    ASSERT_NE(size_t(QHashSeed::globalSeed()), before);

    for (const auto& c : owned) {
        std::vector<TDTUChannel*> found;
        index.forEach(c->LinkIdent, [&](TDTUChannel* holder) { found.push_back(holder); });
        EXPECT_EQ(found, std::vector<TDTUChannel*>{c.get()}) << c->LinkIdent.constData();
    }
    for (const auto& c : owned)
        index.erase(c.get());
    EXPECT_EQ(index.size(), 0u);
    // Entries made after the change are found as well.
    IdentIndex later;
    later.insert(owned.front().get());
    bool found = false;
    later.forEach(owned.front()->LinkIdent, [&](TDTUChannel*) { found = true; });
    EXPECT_TRUE(found);
    QHashSeed::resetRandomGlobalSeed();
}
