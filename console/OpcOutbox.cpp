/*
 * Queues outgoing lines as items, each ending in CR LF, with a parallel keyed_ flag per item.
 * While the queue is bounded, count keeps perKey_, replaced_ and keyless_ in step with items_, and
 * append calls dropOne until at most MaxItems remain. take joins every item plus another CR LF
 * into one batch and resets the counters. setBounded rebuilds the counters from the queued items
 * when the bound turns on.
 */
#include "console/OpcOutbox.h"

#include "platform/codec/Cp936.h"

#include <utility>

namespace {
const QByteArray kLineBreak = QByteArrayLiteral("\r\n");
}

QByteArrayView OpcOutbox::keyOf(const QByteArray& item)
{
    const qsizetype equals = item.indexOf('=');
    // No '=' gives an empty view, as does a line starting with '=', and queue treats both as
    // keyless; "A.B=1\r\n" gives "A.B".
    return equals < 0 ? QByteArrayView() : QByteArrayView(item).first(equals);
}

void OpcOutbox::queue(const QString& text)
{
    QByteArray item = Cp936::fromUnicode(text) + kLineBreak;
    const bool keyed = !keyOf(item).isEmpty();
    append(std::move(item), keyed);
}

void OpcOutbox::queueBytes(const QByteArray& bytes)
{
    append(bytes + kLineBreak, false);
}

void OpcOutbox::setBounded(bool bounded)
{
    if (bounded == bounded_)
        return;
    bounded_ = bounded;
    // The counters are kept only while bounded, so every change clears them, and turning bounded
    // recounts every queued item.
    perKey_.clear();
    replaced_ = keyless_ = 0;
    if (bounded_)
        for (qsizetype i = 0; i < items_.size(); ++i)
            count(i, +1);
}

void OpcOutbox::append(QByteArray item, bool keyed)
{
    items_.append(std::move(item));
    keyed_.append(keyed);
    if (!bounded_)
        return;
    count(items_.size() - 1, +1);
    while (items_.size() > MaxItems)
        dropOne();
}

void OpcOutbox::count(qsizetype index, int delta)
{
    if (!keyed_[index]) {
        keyless_ += delta;
        return;
    }
    const QByteArray key = keyOf(items_[index]).toByteArray();
    // A new key gets a zero count inserted here.
    int& n = perKey_[key];
    // Of n items of a key, n - 1 are replaced by a newer one.
    replaced_ -= qMax(n - 1, 0);
    n += delta;
    // Example: a third item of a key moves n from 2 to 3, so replaced_ loses 1 and gains 2.
    replaced_ += qMax(n - 1, 0);
    if (n <= 0)
        perKey_.remove(key);
}

void OpcOutbox::dropOne()
{
    qsizetype drop = 0;
    // A superseded item is preferred, then a keyless one; with neither, drop stays 0 and the
    // oldest item goes. replaced_ > 0 ensures the scan meets a key counted at least twice.
    if (replaced_ > 0) {
        // The first item of a key that has several is the oldest of them.
        while (!keyed_[drop] || perKey_.value(keyOf(items_[drop]).toByteArray()) < 2)
            ++drop;
    } else if (keyless_ > 0) {
        // keyless_ > 0 ensures an unkeyed item lies ahead, so the scan stops inside the list.
        while (keyed_[drop])
            ++drop;
    }
    count(drop, -1);
    items_.removeAt(drop);
    keyed_.removeAt(drop);
}

OpcBatch OpcOutbox::take()
{
    OpcBatch batch;
    qsizetype size = 0;
    for (const QByteArray& item : items_)
        size += item.size() + kLineBreak.size();
    // Sizing first lets the join allocate once.
    batch.bytes.reserve(size);
    for (const QByteArray& item : items_) {
        batch.bytes += item;
        batch.bytes += kLineBreak;
    }
    batch.items = std::exchange(items_, {});
    batch.keyed = std::exchange(keyed_, {});
    // The counters reset because items_ is now empty.
    perKey_.clear();
    replaced_ = keyless_ = 0;
    return batch;
}
