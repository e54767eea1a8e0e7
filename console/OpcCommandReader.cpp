/*
 * Splits reads into lines at CR or LF, keeping an unfinished line in kept_ and using dropping_ to
 * skip the rest of a refused line. take parses a finished line with ParseOpcWrite and checks its
 * value length. withId builds Refused and Unended items whose command carries only an ID, decoded
 * from CP936.
 */
#include "console/OpcCommandReader.h"

#include "platform/codec/Cp936.h"

#include <algorithm>
#include <utility>

namespace {

constexpr qsizetype kIdLength = 8;

// Where the line that goes on at `from` ends (its CR or LF), or -1.
qsizetype lineEnd(QByteArrayView bytes, qsizetype from)
{
    const auto end = std::find_if(bytes.begin() + from, bytes.end(), [](char c) { return c == '\r' || c == '\n'; });
    return end == bytes.end() ? -1 : end - bytes.begin();
}

OpcCommandReader::Item withId(OpcCommandReader::Item::Kind kind, QByteArray head)
{
    OpcCommandReader::Item item;
    item.kind = kind;
    // The ID is the first kIdLength bytes, or the whole head when it is shorter.
    item.command.id = Cp936::toUnicode(QByteArrayView(head).first(std::min(head.size(), kIdLength)));
    item.line = std::move(head);
    return item;
}

OpcCommandReader::Item refused(QByteArray head)
{
    return withId(OpcCommandReader::Item::Refused, std::move(head));
}

} // namespace

QList<OpcCommandReader::Item> OpcCommandReader::read(QByteArrayView bytes)
{
    QList<Item> items;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = lineEnd(bytes, at);
        // For "A=1\r\n" the CR ends piece "A=1"; the LF then gives an empty piece, which take
        // ignores.
        const QByteArrayView piece = bytes.sliced(at, (end < 0 ? bytes.size() : end) - at);
        at = end < 0 ? bytes.size() : end + 1;
        if (dropping_) {
            // Dropping ends only with the piece that reaches a line end.
            dropping_ = end < 0;
            continue;
        }
        // kept_ never exceeds MaxOpcCommandBytes, so the count taken from the piece is never
        // negative. With 10 bytes kept, 10 + piece > Max refuses a head of exactly Max bytes.
        if (kept_.size() + piece.size() > MaxOpcCommandBytes) {
            // Refused as soon as it is too long: nothing more of it is kept.
            QByteArray head = std::exchange(kept_, {});
            head += piece.first(MaxOpcCommandBytes - head.size());
            items.append(refused(std::move(head)));
            // A piece that reached its line end finishes the refused line, so nothing is dropped
            // after it.
            dropping_ = end < 0;
            continue;
        }
        if (end < 0) {
            kept_ += piece;
            break;
        }
        // A line that arrives within one read is parsed from the view without being copied into
        // kept_.
        if (kept_.isEmpty()) {
            take(piece, items);
        } else {
            kept_ += piece;
            take(std::exchange(kept_, {}), items);
        }
    }
    return items;
}

QList<OpcCommandReader::Item> OpcCommandReader::end()
{
    QList<Item> items;
    // A refused line being dropped yields nothing; the reader starts fresh either way.
    dropping_ = false;
    if (!kept_.isEmpty())
        items.append(unended(std::exchange(kept_, {})));
    return items;
}

OpcCommandReader::Item OpcCommandReader::unended(QByteArrayView line)
{
    return withId(Item::Unended, line.first(std::min(line.size(), MaxOpcCommandBytes)).toByteArray());
}

QList<OpcCommandReader::Item> OpcCommandReader::whole(QByteArrayView block)
{
    QList<Item> items;
    // An oversized block is refused with its first MaxOpcCommandBytes bytes.
    if (block.size() > MaxOpcCommandBytes)
        items.append(refused(block.first(MaxOpcCommandBytes).toByteArray()));
    else
        take(block, items);
    return items;
}

void OpcCommandReader::take(QByteArrayView line, QList<Item>& items)
{
    if (line.isEmpty())
        return;
    std::optional<OpcWriteCommand> command = ParseOpcWrite(line);
    // A line that ParseOpcWrite does not accept produces no item at all.
    if (!command)
        return;
    // A value that is too long refuses the whole line, cut to MaxOpcCommandBytes.
    if (command->value.size() > MaxOpcValueBytes) {
        items.append(refused(line.first(std::min(line.size(), MaxOpcCommandBytes)).toByteArray()));
        return;
    }
    items.append({Item::Command, line.toByteArray(), std::move(*command)});
}
