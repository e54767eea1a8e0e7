#include "console/OpcCommandReader.h"

#include "platform/codec/Cp936.h"

#include <algorithm>

namespace {

constexpr qsizetype kIdLength = 8;

// Where the line that starts at `from` ends (its CR or LF), or -1.
qsizetype lineEnd(QByteArrayView bytes, qsizetype from)
{
    const auto end = std::find_if(bytes.begin() + from, bytes.end(), [](char c) { return c == '\r' || c == '\n'; });
    return end == bytes.end() ? -1 : end - bytes.begin();
}

OpcCommandReader::Item refused(QByteArrayView line)
{
    OpcCommandReader::Item item;
    item.kind = OpcCommandReader::Item::Refused;
    item.line = line.first(std::min(line.size(), MaxOpcCommandBytes)).toByteArray();
    item.command.id = Cp936::toUnicode(line.first(std::min(line.size(), kIdLength)));
    return item;
}

} // namespace

QList<OpcCommandReader::Item> OpcCommandReader::read(QByteArrayView bytes)
{
    QList<Item> items;
    qsizetype at = 0;
    if (dropping_) {
        const qsizetype end = lineEnd(bytes, 0);
        if (end < 0)
            return items;
        dropping_ = false;
        at = end + 1;
    }
    while (at < bytes.size()) {
        const qsizetype end = lineEnd(bytes, at);
        const QByteArrayView line = bytes.sliced(at, (end < 0 ? bytes.size() : end) - at);
        at = end < 0 ? bytes.size() : end + 1;
        if (line.isEmpty())
            continue;
        std::optional<OpcWriteCommand> command;
        if (line.size() <= MaxOpcCommandBytes) {
            command = ParseOpcWrite(line);
            if (!command)
                continue;
            if (command->value.size() <= MaxOpcValueBytes) {
                items.append({Item::Command, line.toByteArray(), std::move(*command)});
                continue;
            }
        }
        items.append(refused(line));
        dropping_ = end < 0;
    }
    return items;
}
