// What an OPC client sends to port 20000, read by one client's command
// reader. Input: reads, each [length, 2 bytes little-endian][its bytes] (the
// last one takes what is left); a length with its top bit set is followed
// by the client's pause. Whatever the bytes and wherever they are cut,
// every command stays within the bounds of one command, is a line of what
// the client sent, and parses to itself again; the reader keeps at most one
// command's bytes; the action table never sends more than one DTU packet
// carries.
#include "console/OpcCommandReader.h"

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

void check(const OpcCommandReader::Item& item, const QByteArray& sent)
{
    if (item.line.isEmpty() || item.line.size() > MaxOpcCommandBytes || hasLineEnd(item.line))
        fail("an item is not one line within the bound");
    if (item.kind == OpcCommandReader::Item::Refused)
        return;
    if (!sent.contains(item.line))
        fail("a command is not a line of what was sent");
    if (item.command.value.size() > MaxOpcValueBytes)
        fail("a command holds a value longer than a DTU packet");
    if (ParseOpcWrite(item.line) != std::optional<OpcWriteCommand>(item.command))
        fail("a command's line does not parse to it");
    OpcCommandReader fresh;
    const QList<OpcCommandReader::Item> again = fresh.read(item.line + "\r\n");
    if (again.size() != 1 || again[0].kind != OpcCommandReader::Item::Command || again[0].command != item.command
        || fresh.inLine())
        fail("a command's line read again is not that command alone");
    const OpcWriteEffect effect = OpcWriteEffectOf(item.command.action, item.command.value);
    if (effect.bytes.size() > MaxOpcValueBytes
        || (effect.kind == OpcWriteEffect::SendCom1 && effect.bytes != TrimmedOpcValue(item.command.value)))
        fail("the action table sends what the value does not hold");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OpcCommandReader reader;
    QByteArray sent; // everything the client sent, for the commands to be lines of
    size_t at = 0;
    while (at < size) {
        size_t length = data[at];
        if (at + 1 < size)
            length |= size_t(data[at + 1]) << 8;
        const bool pause = length & 0x8000;
        length &= 0x7FFF;
        at = std::min(size, at + 2);
        length = std::min(length, size - at);
        const QByteArray read(reinterpret_cast<const char*>(data + at), qsizetype(length));
        at += length;
        sent += read;

        const bool wasRefusing = reader.inRefusedLine();
        const QList<OpcCommandReader::Item> items = reader.read(read);
        // At most one item a line end, and one for a line refused as too
        // long before its end.
        if (items.size() > read.count('\r') + read.count('\n') + 1)
            fail("more items than lines");
        if (wasRefusing && !hasLineEnd(read) && !items.isEmpty())
            fail("a read inside a refused line gave items");
        if (reader.inRefusedLine() && (items.isEmpty() || items.last().kind != OpcCommandReader::Item::Refused)
            && !(wasRefusing && !hasLineEnd(read)))
            fail("the reader drops bytes without having refused a line");
        if (reader.keptBytes() > MaxOpcCommandBytes || (reader.inRefusedLine() && reader.keptBytes() > 0))
            fail("the reader keeps more than one command's bytes");
        for (const OpcCommandReader::Item& item : items)
            check(item, sent);
        if (pause) {
            const QList<OpcCommandReader::Item> ended = reader.end();
            if (ended.size() > 1 || reader.inLine())
                fail("a pause ends more than one line, or not the line");
            for (const OpcCommandReader::Item& item : ended)
                check(item, sent);
            sent += '\n'; // no command spans a pause
        }
    }
    return 0;
}
