#include "engine/IdentIndex.h"

#include "engine/DTUChannel.h"

#include <QHashFunctions>

size_t IdentIndex::home(QByteArrayView ident) const
{
    return size_t(qHash(ident, QHashSeed::globalSeed())) & (slots_.size() - 1);
}

void IdentIndex::insert(TDTUChannel* channel)
{
    if ((count_ + 1) * 4 > slots_.size() * 3)
        grow();
    size_t i = home(channel->LinkIdent);
    while (slots_[i])
        i = (i + 1) & (slots_.size() - 1);
    slots_[i] = channel;
    ++count_;
}

void IdentIndex::erase(const TDTUChannel* channel)
{
    if (slots_.empty())
        return;
    const size_t mask = slots_.size() - 1;
    size_t hole = home(channel->LinkIdent);
    while (slots_[hole] != channel) {
        if (!slots_[hole])
            return;
        hole = (hole + 1) & mask;
    }
    // Moves back every entry of the run behind the hole that may live
    // there, so no look-up stops short at it.
    for (size_t i = (hole + 1) & mask; slots_[i]; i = (i + 1) & mask) {
        const size_t want = home(slots_[i]->LinkIdent);
        const bool between = hole <= i ? (want > hole && want <= i) : (want > hole || want <= i);
        if (!between) {
            slots_[hole] = slots_[i];
            hole = i;
        }
    }
    slots_[hole] = nullptr;
    --count_;
}

void IdentIndex::forEach(QByteArrayView ident, const std::function<void(TDTUChannel*)>& fn) const
{
    if (slots_.empty())
        return;
    for (size_t i = home(ident); slots_[i]; i = (i + 1) & (slots_.size() - 1))
        if (slots_[i]->LinkIdent == ident)
            fn(slots_[i]);
}

void IdentIndex::grow()
{
    std::vector<TDTUChannel*> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, nullptr);
    count_ = 0;
    for (TDTUChannel* c : old)
        if (c)
            insert(c);
}
