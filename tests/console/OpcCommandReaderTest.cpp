// What one OPC client sends, read into commands: where a command ends, and
// what is refused as beyond the bounds of one command.
#include "console/OpcCommandReader.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The items of a run of reads, each as "command:" or "refused:" and the
// line.
QList<QByteArray> readAll(const QList<QByteArray>& reads)
{
    OpcCommandReader reader;
    QList<QByteArray> out;
    for (const QByteArray& read : reads)
        for (const OpcCommandReader::Item& item : reader.read(read))
            out << (item.kind == OpcCommandReader::Item::Command ? "command:" : "refused:") + item.line;
    return out;
}

QByteArray comstr(qsizetype valueBytes, char c = 'v')
{
    return "DTU00001.COMSTR=" + QByteArray(valueBytes, c);
}

} // namespace

TEST(OpcCommandReaderTest, ACommandEndsAtItsLineEndOrWithTheReadThatBroughtIt)
{
    struct Case {
        QList<QByteArray> reads;
        QList<QByteArray> items;
    };
    const Case cases[] = {
        {{"DTU00001.DO1=1\r\n"}, {"command:DTU00001.DO1=1"}},
        {{"DTU00001.do2=0"}, {"command:DTU00001.do2=0"}},
        {{"DTU00001.DO1=1\r\nDTU00001.DO2=1\r\n"}, {"command:DTU00001.DO1=1", "command:DTU00001.DO2=1"}},
        // CR, LF or both; empty lines and lines without "=" are no commands.
        {{"\r\n\r\nDTU00001.DO2=0\nDTU00001.DO1\rDTU00001.COMSTR=a b \r\n"},
         {"command:DTU00001.DO2=0", "command:DTU00001.COMSTR=a b "}},
        // Each read ends what it holds.
        {{"DTU00001.DO1=1", "DTU00001.DO2=1\r\n", "\n"}, {"command:DTU00001.DO1=1", "command:DTU00001.DO2=1"}},
        {{"", "\r\n"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readAll(c.reads), c.items) << c.reads.value(0).toStdString();

    OpcCommandReader reader;
    const QList<OpcCommandReader::Item> items = reader.read("DTU00001xcomstr=\x80\xFF=1\r\n");
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].command, (OpcWriteCommand{QStringLiteral("DTU00001"), QStringLiteral("COMSTR"), "\x80\xFF=1"}));
}

TEST(OpcCommandReaderTest, ALineBeyondTheBoundsIsRefusedWholeUpToItsLineEnd)
{
    const QByteArray longAction = "DTU00001." + QByteArray(MaxOpcCommandBytes - 10 - MaxOpcValueBytes, 'A') + "=";
    ASSERT_EQ(longAction.size() + MaxOpcValueBytes, MaxOpcCommandBytes);
    struct Case {
        const char* what;
        QList<QByteArray> reads;
        QList<QByteArray> items;
    };
    const Case cases[] = {
        {"the longest value", {comstr(MaxOpcValueBytes) + "\r\n"}, {"command:" + comstr(MaxOpcValueBytes)}},
        {"one byte more", {comstr(MaxOpcValueBytes + 1) + "\r\nDTU00001.DO1=1"},
         {"refused:" + comstr(MaxOpcValueBytes + 1), "command:DTU00001.DO1=1"}},
        {"the longest line", {longAction + QByteArray(MaxOpcValueBytes, 'v')},
         {"command:" + longAction + QByteArray(MaxOpcValueBytes, 'v')}},
        {"a line one byte longer", {longAction + QByteArray(MaxOpcValueBytes - 1, 'v') + "A=\r\n"},
         {"refused:" + (longAction + QByteArray(MaxOpcValueBytes - 1, 'v') + "A=").left(MaxOpcCommandBytes)}},
        {"no command at all", {QByteArray(5000, 'x')}, {"refused:" + QByteArray(MaxOpcCommandBytes, 'x')}},
        // A read that ends inside a refused line: the reads after it up to
        // its line end belong to it.
        {"over several reads",
         {comstr(MaxOpcValueBytes + 1), "DTU00001.DO1=1", "vvv=1\rDTU00001.DO2=1"},
         {"refused:" + comstr(MaxOpcValueBytes + 1), "command:DTU00001.DO2=1"}},
        {"ended in its own read", {comstr(MaxOpcValueBytes + 1) + "\n", "DTU00001.DO1=1"},
         {"refused:" + comstr(MaxOpcValueBytes + 1), "command:DTU00001.DO1=1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readAll(c.reads), c.items) << c.what;

    OpcCommandReader reader;
    const QList<OpcCommandReader::Item> refused = reader.read(comstr(2 * MaxOpcValueBytes));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0].command.id, QStringLiteral("DTU00001"));
    EXPECT_TRUE(reader.inRefusedLine());
    EXPECT_TRUE(reader.read("x=1").isEmpty());
    EXPECT_TRUE(reader.read("\r").isEmpty());
    EXPECT_FALSE(reader.inRefusedLine());
}
