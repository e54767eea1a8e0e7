/*
 * Indexes channels in an open-probed table by the hash of their LinkIdent, with the seed fixed at
 * construction so insert, erase and lookup all hash alike. erase matches by pointer, and forEach
 * compares each probed channel's LinkIdent with the ident.
 */
#include "engine/IdentIndex.h"

#include "engine/DTUChannel.h"

#include <QHashFunctions>

namespace {
size_t hashWithSeed(QByteArrayView ident, size_t seed)
{
    return size_t(qHash(ident, seed));
}
} // namespace

IdentIndex::IdentIndex() : seed_(QHashSeed::globalSeed()), table_(Traits{seed_}) {}

size_t IdentIndex::hashOf(QByteArrayView ident) const
{
    return hashWithSeed(ident, seed_);
}

size_t IdentIndex::Traits::hash(const TDTUChannel* c) const
{
    return hashWithSeed(c->LinkIdent, seed);
}

void IdentIndex::erase(const TDTUChannel* channel)
{
    table_.erase(hashOf(channel->LinkIdent), [channel](const TDTUChannel* c) { return c == channel; });
}

void IdentIndex::forEach(QByteArrayView ident, const std::function<void(TDTUChannel*)>& fn) const
{
    table_.probe(hashOf(ident), [&](TDTUChannel* c) {
        if (c->LinkIdent == ident)
            fn(c);
        // Returning false keeps the probe going, so every channel sharing the ident is visited.
        return false;
    });
}
