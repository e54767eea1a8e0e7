// What an OPC client that ends its lines sends, read into commands: where
// a command ends, wherever its reads were cut, what is refused as beyond
// the bounds of one command, and what a connection's end leaves unended.
#include "console/OpcCommandReader.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// A read, or the end of the client's connection.
const QByteArray kEnd = "<end>";

// The items of a run of reads and ends, each as "command:", "refused:" or
// "unended:" and the line.
QList<QByteArray> readAll(const QList<QByteArray>& reads)
{
    OpcCommandReader reader;
    QList<QByteArray> out;
    for (const QByteArray& read : reads) {
        const QList<OpcCommandReader::Item> items = read == kEnd ? reader.end() : reader.read(read);
        for (const OpcCommandReader::Item& item : items) {
            const char* kind = item.kind == OpcCommandReader::Item::Command ? "command:"
                : item.kind == OpcCommandReader::Item::Refused               ? "refused:"
                                                                             : "unended:";
            out << kind + item.line;
        }
        EXPECT_LE(reader.keptBytes(), MaxOpcCommandBytes);
    }
    return out;
}

QByteArray comstr(qsizetype valueBytes, char c = 'v')
{
    return "DTU00001.COMSTR=" + QByteArray(valueBytes, c);
}

} // namespace

TEST(OpcCommandReaderTest, ACommandEndsAtItsLineEndAndWhatTheEndLeavesIsUnended)
{
    struct Case {
        QList<QByteArray> reads;
        QList<QByteArray> items;
    };
    const Case cases[] = {
        {{"DTU00001.DO1=1\r\n"}, {"command:DTU00001.DO1=1"}},
        {{"DTU00001.DO1=1\r\nDTU00001.DO2=1\r\n"}, {"command:DTU00001.DO1=1", "command:DTU00001.DO2=1"}},
        // CR, LF or both; empty lines and lines without "=" are no commands.
        {{"\r\n\r\nDTU00001.DO2=0\nDTU00001.DO1\rDTU00001.COMSTR=a b \r\n"},
         {"command:DTU00001.DO2=0", "command:DTU00001.COMSTR=a b "}},
        // Without a line end, a command waits for it; the connection's end
        // leaves it unended.
        {{"DTU00001.do2=0"}, {}},
        {{"DTU00001.do2=0", kEnd}, {"unended:DTU00001.do2=0"}},
        {{"DTU00001.DO1=1", kEnd, "DTU00001.DO2=1\r\n", kEnd, "\n"},
         {"unended:DTU00001.DO1=1", "command:DTU00001.DO2=1"}},
        {{"DTU00001.DO1", kEnd, "=1", kEnd}, {"unended:DTU00001.DO1", "unended:=1"}},
        {{"", kEnd, "\r\n", kEnd}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readAll(c.reads), c.items) << c.reads.value(0).toStdString();

    OpcCommandReader reader;
    const QList<OpcCommandReader::Item> items = reader.read("DTU00001xcomstr=\x80\xFF=1\r\n");
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].command, (OpcWriteCommand{QStringLiteral("DTU00001"), QStringLiteral("COMSTR"), "\x80\xFF=1"}));
}

TEST(OpcCommandReaderTest, ACommandCutBetweenReadsAnywhereIsReadWhole)
{
    struct Case {
        const char* where;
        QList<QByteArray> reads;
        QList<QByteArray> items;
    };
    const Case cases[] = {
        {"inside the ID", {"DTU0", "0001.DO1=1\r\n"}, {"command:DTU00001.DO1=1"}},
        {"inside the action", {"DTU00001.COM", "STR=SET 1000\r\n"}, {"command:DTU00001.COMSTR=SET 1000"}},
        {"before the =", {"DTU00001.DO1", "=1\r\n"}, {"command:DTU00001.DO1=1"}},
        {"after the =", {"DTU00001.DO1=", "1\r\n"}, {"command:DTU00001.DO1=1"}},
        {"inside the value", {"DTU00001.COMSTR=SET 10", "00\r\n"}, {"command:DTU00001.COMSTR=SET 1000"}},
        {"inside a value whole of no effect", {"DTU00001.DO1=1", "0\r\n"}, {"command:DTU00001.DO1=10"}},
        {"between CR and LF", {"DTU00001.DO1=1\r", "\nDTU00001.DO2=1\r\n"},
         {"command:DTU00001.DO1=1", "command:DTU00001.DO2=1"}},
        {"a byte a read", {"D", "T", "U", "0", "0", "0", "0", "1", ".", "D", "O", "1", "=", "1", "\n"},
         {"command:DTU00001.DO1=1"}},
        {"behind a whole command", {"DTU00001.DO1=1\r\nDTU00001.DO", "2=1\r\n"},
         {"command:DTU00001.DO1=1", "command:DTU00001.DO2=1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readAll(c.reads), c.items) << c.where;
}

TEST(OpcCommandReaderTest, ALineBeyondTheBoundsIsRefusedWholeUpToItsEnd)
{
    const QByteArray longAction = "DTU00001." + QByteArray(MaxOpcCommandBytes - 10 - MaxOpcValueBytes, 'A') + "=";
    ASSERT_EQ(longAction.size() + MaxOpcValueBytes, MaxOpcCommandBytes);
    const QByteArray line1500 = comstr(1500 - 16, 'x');
    struct Case {
        const char* what;
        QList<QByteArray> reads;
        QList<QByteArray> items;
    };
    const Case cases[] = {
        {"the longest value", {comstr(MaxOpcValueBytes) + "\r\n"}, {"command:" + comstr(MaxOpcValueBytes)}},
        {"one byte more", {comstr(MaxOpcValueBytes + 1) + "\r\nDTU00001.DO1=1\n"},
         {"refused:" + comstr(MaxOpcValueBytes + 1), "command:DTU00001.DO1=1"}},
        {"the longest line", {longAction + QByteArray(MaxOpcValueBytes, 'v'), "\r"},
         {"command:" + longAction + QByteArray(MaxOpcValueBytes, 'v')}},
        {"a line one byte longer", {longAction + QByteArray(MaxOpcValueBytes - 1, 'v') + "A=\r\n"},
         {"refused:" + (longAction + QByteArray(MaxOpcValueBytes - 1, 'v') + "A=").left(MaxOpcCommandBytes)}},
        {"no command at all", {QByteArray(5000, 'x')}, {"refused:" + QByteArray(MaxOpcCommandBytes, 'x')}},
        // Cut before its limit: the reads after it up to its line end make
        // it too long, and belong to it.
        {"an over-long line cut before its limit", {line1500.left(984), line1500.mid(984) + "\r\nDTU00001.DO1=1\r\n"},
         {"refused:" + line1500.left(MaxOpcCommandBytes), "command:DTU00001.DO1=1"}},
        {"refused in its first read, ended in a later one",
         {comstr(MaxOpcValueBytes + 200), "DTU00001.DO1=1", "vvv=1\rDTU00001.DO2=1\r"},
         {"refused:" + comstr(MaxOpcValueBytes + 200).left(MaxOpcCommandBytes), "command:DTU00001.DO2=1"}},
        {"too long a value, then the end", {comstr(MaxOpcValueBytes + 1), kEnd},
         {"unended:" + comstr(MaxOpcValueBytes + 1)}},
        // The end ends a refused line too: nothing of it is left.
        {"refused, then the end", {QByteArray(5000, 'x'), kEnd, "DTU00001.DO1=1", kEnd},
         {"refused:" + QByteArray(MaxOpcCommandBytes, 'x'), "unended:DTU00001.DO1=1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readAll(c.reads), c.items) << c.what;

    OpcCommandReader reader;
    const QList<OpcCommandReader::Item> refused = reader.read(comstr(2 * MaxOpcValueBytes));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0].command.id, QStringLiteral("DTU00001"));
    EXPECT_TRUE(reader.inRefusedLine());
    EXPECT_EQ(reader.keptBytes(), 0);
    EXPECT_TRUE(reader.read("x=1").isEmpty());
    EXPECT_TRUE(reader.read("\r").isEmpty());
    EXPECT_FALSE(reader.inRefusedLine());
    EXPECT_FALSE(reader.inLine());
}

TEST(OpcCommandReaderTest, WhatItKeepsOfALineIsBoundedWhateverComesInPieces)
{
    // A line that never ends, 100 bytes a read: at most one command's bytes
    // are kept, and nothing once it is refused.
    OpcCommandReader reader;
    qsizetype most = 0;
    qsizetype refused = 0;
    for (int i = 0; i < 4000; ++i) {
        refused += reader.read(QByteArray(100, 'v')).size();
        most = std::max(most, reader.keptBytes());
    }
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(most, 1100); // the twelfth piece made it too long
    EXPECT_LE(most, MaxOpcCommandBytes);
    EXPECT_TRUE(reader.inRefusedLine());
    EXPECT_EQ(reader.keptBytes(), 0);
}
