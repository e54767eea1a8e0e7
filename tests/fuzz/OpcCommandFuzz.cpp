// What an OPC client sends to port 20000, framed by one client's framer.
// Input: reads, each [length, 2 bytes little-endian][its bytes] (the last
// one takes what is left); bit 15 of a length lets the client pause longer
// than the framer waits after the read, bit 14 lets 50 ms pass; the
// connection then ends, by a reset when the input's length is odd.
// Whatever the bytes, wherever they are cut and whatever the pauses:
// every command stays within the bounds of one command and parses to
// itself again; a command is a line of what the client sent once it ends
// its lines, and exactly one of its reads while it does not (no two reads
// merge without a line end between them); only the end leaves a line
// unended; the framer holds at most its bound and nothing after the end;
// the action table never sends more than one DTU packet carries.
#include "console/OpcClientFramer.h"

#include <QSet>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

bool hasLineEnd(const QByteArray& bytes)
{
    return bytes.contains('\r') || bytes.contains('\n');
}

using Item = OpcClientFramer::Item;

void check(const Item& item, const QByteArray& sent, bool atEnd)
{
    if (item.line.size() > MaxOpcCommandBytes)
        fail("an item is longer than one command");
    if (item.kind == Item::Unended) {
        if (!atEnd)
            fail("a line is left unended before the connection ended");
        return;
    }
    if (item.kind == Item::Refused)
        return;
    if (item.line.isEmpty())
        fail("an empty command");
    if (hasLineEnd(item.line))
        fail("a command holds a line end");
    if (!sent.contains(item.line))
        fail("a command is not a line of what was sent");
    if (item.command.value.size() > MaxOpcValueBytes)
        fail("a command holds a value longer than a DTU packet");
    if (ParseOpcWrite(item.line) != std::optional<OpcWriteCommand>(item.command))
        fail("a command's line does not parse to it");
    const OpcWriteEffect effect = OpcWriteEffectOf(item.command.action, item.command.value);
    if (effect.bytes.size() > MaxOpcValueBytes
        || (effect.kind == OpcWriteEffect::SendCom1 && effect.bytes != TrimmedOpcValue(item.command.value)))
        fail("the action table sends what the value does not hold");
}

// Commands of a client that sends no line ends are whole reads.
void checkReads(const QList<Item>& items, const QSet<QByteArray>& reads)
{
    for (const Item& item : items)
        if (item.kind == Item::Command && !reads.contains(item.line))
            fail("a client that sends no line ends had reads merged or cut");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OpcClientFramer framer;
    QByteArray sent;         // everything the client sent
    QSet<QByteArray> reads;  // its reads while it had sent no line end
    qint64 now = 0;
    size_t at = 0;
    const auto checkAll = [&](const QList<Item>& items, bool atEnd) {
        for (const Item& item : items)
            check(item, sent, atEnd);
    };
    while (at < size) {
        size_t length = data[at];
        if (at + 1 < size)
            length |= size_t(data[at + 1]) << 8;
        const bool pause = length & 0x8000;
        const bool shortPause = length & 0x4000;
        length &= 0x3FFF;
        at = std::min(size, at + 2);
        length = std::min(length, size - at);
        const QByteArray read(reinterpret_cast<const char*>(data + at), qsizetype(length));
        at += length;

        const OpcClientFramer::Kind before = framer.kind();
        sent += read;
        if (before != OpcClientFramer::Kind::Lines && !hasLineEnd(read))
            reads.insert(read);
        const QList<Item> items = framer.read(read, now);
        checkAll(items, false);
        if (before == OpcClientFramer::Kind::Reads && framer.kind() == OpcClientFramer::Kind::Reads)
            checkReads(items, reads);
        if (framer.kind() == OpcClientFramer::Kind::Lines && before != OpcClientFramer::Kind::Lines
            && !hasLineEnd(read) && framer.keptBytes() > MaxOpcCommandBytes)
            fail("a line too long is kept");
        if (framer.keptBytes() > OpcClientFramer::MaxHeldBytes)
            fail("the framer holds more than its bound");
        if ((framer.deadline() >= 0) != (framer.kind() == OpcClientFramer::Kind::Undecided && framer.keptBytes() > 0))
            fail("a deadline without held reads, or held reads without one");
        if (items.size() > read.count('\r') + read.count('\n') + 1)
            fail("more items than lines");

        now += pause ? OpcClientFramer::PauseMs + 1 : shortPause ? 50 : 0;
        if (framer.deadline() >= 0 && framer.deadline() <= now) {
            const QList<Item> timed = framer.timeReached(now);
            checkAll(timed, false);
            checkReads(timed, reads);
            if (framer.kind() != OpcClientFramer::Kind::Reads || framer.keptBytes() != 0)
                fail("a pause leaves the first reads held");
        }
    }
    const bool reset = size % 2 == 1;
    const OpcClientFramer::Kind before = framer.kind();
    const QList<Item> ended = framer.end(reset);
    checkAll(ended, true);
    if (before == OpcClientFramer::Kind::Undecided && !reset)
        checkReads(ended, reads);
    if (ended.size() > 1 && !(before == OpcClientFramer::Kind::Undecided && !reset))
        fail("the end leaves more than one line");
    if (framer.keptBytes() != 0 || framer.deadline() >= 0)
        fail("the framer holds bytes after the end");
    return 0;
}
