#include "engine/ChannelIndex.h"

#include "engine/DTUChannel.h"

#include <cstring>

bool ChannelIndex::keyOf(QByteArrayView id, uint64_t& key)
{
    if (id.size() != 8)
        return false;
    std::memcpy(&key, id.data(), 8);
    return true;
}

size_t ChannelIndex::home(uint64_t key) const
{
    // The 64-bit finaliser of MurmurHash3: IDs that differ in one digit
    // land far apart.
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ull;
    key ^= key >> 33;
    return size_t(key) & (slots_.size() - 1);
}

TDTUChannel* ChannelIndex::find(QByteArrayView id) const
{
    uint64_t key = 0;
    if (slots_.empty() || !keyOf(id, key))
        return nullptr;
    for (size_t i = home(key);; i = (i + 1) & (slots_.size() - 1)) {
        const Slot& s = slots_[i];
        if (!s.channel)
            return nullptr;
        if (s.key == key)
            return s.channel;
    }
}

void ChannelIndex::insert(TDTUChannel* channel)
{
    uint64_t key = 0;
    if (!keyOf(channel->DTUID, key))
        return;
    if ((count_ + 1) * 4 > slots_.size() * 3)
        grow();
    size_t i = home(key);
    while (slots_[i].channel)
        i = (i + 1) & (slots_.size() - 1);
    slots_[i] = {key, channel};
    ++count_;
}

void ChannelIndex::erase(const TDTUChannel* channel)
{
    uint64_t key = 0;
    if (slots_.empty() || !keyOf(channel->DTUID, key))
        return;
    const size_t mask = slots_.size() - 1;
    size_t hole = home(key);
    while (slots_[hole].channel != channel) {
        if (!slots_[hole].channel)
            return;
        hole = (hole + 1) & mask;
    }
    // Moves back every entry of the run behind the hole that may live
    // there, so no look-up stops short at it.
    for (size_t i = (hole + 1) & mask; slots_[i].channel; i = (i + 1) & mask) {
        const size_t want = home(slots_[i].key);
        const bool between = hole <= i ? (want > hole && want <= i) : (want > hole || want <= i);
        if (!between) {
            slots_[hole] = slots_[i];
            hole = i;
        }
    }
    slots_[hole] = Slot{};
    --count_;
}

void ChannelIndex::clear()
{
    slots_.clear();
    count_ = 0;
}

void ChannelIndex::grow()
{
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    count_ = 0;
    for (const Slot& s : old)
        if (s.channel)
            insert(s.channel);
}
