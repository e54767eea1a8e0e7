/*
 * Keeps, for each key, the newest keyed line of the batches added. It indexes them twice: lines_
 * by key and byAge_ by age. bytes_ counts each kept item plus its CR LF. add gives out ages and
 * evicts the oldest-aged keys while the total is over maxBytes_. linesBetween and bytesBetween
 * walk byAge_ over an age range and look each key up in lines_. Each single removal goes through
 * forget, so both maps and bytes_ stay in step.
 */
#include "console/OpcNewestValues.h"

namespace {
constexpr qsizetype kLineBreak = 2; // the CR LF a flush puts after each item
}

void OpcNewestValues::forget(QByteArray key)
{
    const auto it = lines_.constFind(key);
    if (it == lines_.constEnd())
        return;
    // Subtracts exactly what add counted for this item, so bytes_ stays the sum of the kept items
    // plus two bytes each.
    bytes_ -= it->item.size() + kLineBreak;
    byAge_.erase(it->age);
    lines_.erase(it);
}

void OpcNewestValues::add(const OpcBatch& batch)
{
    const quint64 first = nextAge_;
    // Ages advance over every item, keyed or not: a 3-item batch added at age 10 spans ages 10 to
    // 12, and the next batch starts at 13.
    nextAge_ += quint64(batch.items.size());
    for (qsizetype i = 0; i < batch.items.size(); ++i) {
        if (!batch.keyed.value(i))
            continue;
        const QByteArray& item = batch.items[i];
        const QByteArray key = OpcOutbox::keyOf(item).toByteArray();
        // Removing the key's older line first drops its age entry and bytes, so a key has one
        // line; a key repeated within one batch keeps its later item.
        forget(key);
        const quint64 age = first + quint64(i);
        lines_.insert(key, {age, item});
        byAge_.emplace(age, key);
        bytes_ += item.size() + kLineBreak;
    }
    // Eviction runs once per batch, oldest age first, and can drop lines of this very batch when
    // they alone exceed maxBytes_.
    while (bytes_ > maxBytes_ && !byAge_.empty())
        forget(byAge_.begin()->second);
}

QByteArray OpcNewestValues::linesBetween(quint64 from, quint64 to) const
{
    QByteArray bytes;
    // Ages from `from` up to but not including `to`; each byAge_ entry has its key in lines_, so
    // the lookup result is used unchecked.
    const auto end = byAge_.lower_bound(to);
    for (auto it = byAge_.lower_bound(from); it != end; ++it) {
        bytes += lines_.constFind(it->second)->item;
        bytes += "\r\n";
    }
    return bytes;
}

qsizetype OpcNewestValues::bytesBetween(quint64 from, quint64 to) const
{
    qsizetype bytes = 0;
    const auto end = byAge_.lower_bound(to);
    for (auto it = byAge_.lower_bound(from); it != end; ++it)
        bytes += lines_.constFind(it->second)->item.size() + kLineBreak;
    return bytes;
}

void OpcNewestValues::forgetBefore(quint64 age)
{
    while (!byAge_.empty() && byAge_.begin()->first < age)
        forget(byAge_.begin()->second);
}

void OpcNewestValues::clear()
{
    lines_.clear();
    byAge_.clear();
    bytes_ = 0;
}
