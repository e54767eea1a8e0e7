#include "engine/IdentIndex.h"

#include "engine/DTUChannel.h"

#include <QHashFunctions>

size_t IdentIndex::hashOf(QByteArrayView ident)
{
    return size_t(qHash(ident, QHashSeed::globalSeed()));
}

size_t IdentIndex::Traits::hash(const TDTUChannel* c)
{
    return hashOf(c->LinkIdent);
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
        return false;
    });
}
