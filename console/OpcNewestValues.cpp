#include "console/OpcNewestValues.h"

void OpcNewestValues::forget(QByteArray key)
{
    const auto it = lines_.constFind(key);
    if (it == lines_.constEnd())
        return;
    bytes_ -= it->item.size() + 2;
    byAge_.erase(it->age);
    lines_.erase(it);
}

void OpcNewestValues::add(const OpcBatch& batch)
{
    for (qsizetype i = 0; i < batch.items.size(); ++i) {
        if (!batch.keyed.value(i))
            continue;
        const QByteArray& item = batch.items[i];
        const QByteArray key = OpcOutbox::keyOf(item).toByteArray();
        forget(key);
        const quint64 age = nextAge_++;
        lines_.insert(key, {age, item});
        byAge_.emplace(age, key);
        bytes_ += item.size() + 2;
    }
    while (bytes_ > maxBytes_ && !byAge_.empty())
        forget(byAge_.begin()->second);
}

QByteArray OpcNewestValues::take()
{
    QByteArray bytes;
    bytes.reserve(bytes_);
    for (const auto& [age, key] : byAge_) {
        bytes += lines_.value(key).item;
        bytes += "\r\n";
    }
    lines_.clear();
    byAge_.clear();
    bytes_ = 0;
    return bytes;
}
