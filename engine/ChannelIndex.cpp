/*
 * Maps 8-byte DTU IDs to channels in a ProbedTable. keyOf turns the ID bytes into a 64-bit key and
 * hashOf spreads that key. find, insert and erase all go through keyOf, so an ID of any other
 * length is never found, added or removed.
 */
#include "engine/ChannelIndex.h"

#include "engine/DTUChannel.h"

#include <cstring>

bool ChannelIndex::keyOf(QByteArrayView id, uint64_t& key)
{
    if (id.size() != 8)
        return false;
    // The bytes are copied in host order. Only equality and the hash use the key, so byte order
    // does not matter.
    std::memcpy(&key, id.data(), 8);
    return true;
}

size_t ChannelIndex::hashOf(uint64_t key)
{
    // The 64-bit finaliser of MurmurHash3: IDs that differ in one digit
    // land far apart.
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ull;
    key ^= key >> 33;
    return size_t(key);
}

TDTUChannel* ChannelIndex::find(QByteArrayView id) const
{
    uint64_t key = 0;
    if (!keyOf(id, key))
        return nullptr;
    // Probing compares the stored keys only, so no channel is read.
    const Slot* s = table_.probe(hashOf(key), [key](const Slot& slot) { return slot.key == key; });
    return s ? s->channel : nullptr;
}

void ChannelIndex::insert(TDTUChannel* channel)
{
    uint64_t key = 0;
    if (keyOf(channel->DTUID, key))
        table_.insert({key, channel});
}

void ChannelIndex::erase(const TDTUChannel* channel)
{
    uint64_t key = 0;
    if (keyOf(channel->DTUID, key))
        table_.erase(hashOf(key), [channel](const Slot& slot) { return slot.channel == channel; });
}
