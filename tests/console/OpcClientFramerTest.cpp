// Where an OPC client's commands end, by what the client does, on the
// framer's own clock: a client that ends its lines has its commands end at
// line ends whatever it pauses and leaves a cut line unended; a client that
// writes a command a write has each read taken apart; its first reads wait
// for the first line end or a pause counted from the last of them.
#include "console/OpcClientFramer.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Kind = OpcClientFramer::Kind;

// What a client does at a time (ms from its connection): a read, the
// connection's orderly end, or its reset.
struct Step {
    qint64 at;
    QByteArray read; // or one of:
};
const QByteArray kClose = "<close>";
const QByteArray kReset = "<reset>";

// The items, each as "<ms> command:", "refused:" or "unended:" and the
// line, stamped with the time they came.
QList<QByteArray> frame(const QList<Step>& steps, Kind* kind = nullptr)
{
    OpcClientFramer framer;
    QList<QByteArray> out;
    const auto add = [&](qint64 at, const QList<OpcClientFramer::Item>& items) {
        for (const OpcClientFramer::Item& item : items) {
            const char* what = item.kind == OpcClientFramer::Item::Command ? "command:"
                : item.kind == OpcClientFramer::Item::Refused              ? "refused:"
                                                                           : "unended:";
            out << QByteArray::number(at) + " " + what + item.line;
        }
        EXPECT_LE(framer.keptBytes(), OpcClientFramer::MaxHeldBytes);
    };
    for (const Step& step : steps) {
        // The time passes up to the step; the framer's deadline on the way.
        while (framer.deadline() >= 0 && framer.deadline() <= step.at) {
            const qint64 deadline = framer.deadline();
            add(deadline, framer.timeReached(deadline));
        }
        if (step.read == kClose || step.read == kReset)
            add(step.at, framer.end(step.read == kReset));
        else
            add(step.at, framer.read(step.read, step.at));
    }
    if (kind)
        *kind = framer.kind();
    return out;
}

// A client that has ended a line, and then the steps, from 100 ms on.
QList<Step> afterALine(QList<Step> steps)
{
    steps.prepend({0, "DTU00001.DO1=0\r\n"});
    return steps;
}

const QByteArray kFirst = "0 command:DTU00001.DO1=0";

} // namespace

TEST(OpcClientFramerTest, AClientThatEndsItsLinesHasItsCommandsEndOnlyAtLineEnds)
{
    struct Case {
        const char* what;
        QList<Step> steps;
        QList<QByteArray> items;
    };
    const Case cases[] = {
        {"a value cut, 300 ms", afterALine({{100, "DTU00001.COMSTR=SET 10"}, {400, "00\r\n"}}),
         {kFirst, "400 command:DTU00001.COMSTR=SET 1000"}},
        {"a value cut, 1 s", afterALine({{100, "DTU00001.COMSTR=SET 10"}, {1100, "00\r\n"}}),
         {kFirst, "1100 command:DTU00001.COMSTR=SET 1000"}},
        {"a value that has no effect whole, 300 ms", afterALine({{100, "DTU00001.DO1=1"}, {400, "0\r\n"}}),
         {kFirst, "400 command:DTU00001.DO1=10"}},
        {"after the =, 1 s", afterALine({{100, "DTU00001.DO1="}, {1100, "0\r\n"}}), {kFirst, "1100 command:DTU00001.DO1=0"}},
        {"a minute in three places", afterALine({{100, "DTU0"}, {30000, "0001.DO1="}, {60000, "1\r"}}),
         {kFirst, "60000 command:DTU00001.DO1=1"}},
        {"between CR and LF, 1 s", afterALine({{100, "DTU00001.DO2=1\r"}, {1100, "\nDTU00001.DO1=1\r\n"}}),
         {kFirst, "100 command:DTU00001.DO2=1", "1100 command:DTU00001.DO1=1"}},
        {"a reset inside a line", afterALine({{100, "DTU00001.COMSTR=SET 10"}, {400, kReset}}),
         {kFirst, "400 unended:DTU00001.COMSTR=SET 10"}},
        {"a close inside a line", afterALine({{100, "DTU00001.DO1=1"}, {150, kClose}}),
         {kFirst, "150 unended:DTU00001.DO1=1"}},
        {"a close after a line end", afterALine({{100, "DTU00001.DO1=1\n"}, {150, kClose}}),
         {kFirst, "100 command:DTU00001.DO1=1"}},
        // What a 1 kB buffered stream writes: full buffers, whatever lines
        // they cut, 10 ms apart.
        {"a buffered writer",
         {{0, "DTU00001.COMSTR=one\r\nDTU00001.COMSTR=tw"}, {10, "o\r\nDTU00001.CO"}, {1500, "MSTR=three\r\n"}},
         {"0 command:DTU00001.COMSTR=one", "10 command:DTU00001.COMSTR=two", "1500 command:DTU00001.COMSTR=three"}},
    };
    for (const Case& c : cases) {
        Kind kind = Kind::Undecided;
        EXPECT_EQ(frame(c.steps, &kind), c.items) << c.what;
        EXPECT_EQ(kind, Kind::Lines) << c.what;
    }
}

TEST(OpcClientFramerTest, AClientThatWritesACommandAWriteHasEachReadTakenApart)
{
    struct Case {
        const char* what;
        QList<Step> steps;
        QList<QByteArray> items;
    };
    const Case cases[] = {
        // Its first reads wait for a pause; then each read is a command.
        {"three writes 50 ms apart",
         {{0, "DTU00001.COMSTR=abc"}, {50, "DTU00001.DO1=1"}, {100, "DTU00001.DO2=1"}, {1200, "DTU00001.DO1=0"},
          {1250, "DTU00001.DO2=0"}},
         {"1100 command:DTU00001.COMSTR=abc", "1100 command:DTU00001.DO1=1", "1100 command:DTU00001.DO2=1",
          "1200 command:DTU00001.DO1=0", "1250 command:DTU00001.DO2=0"}},
        // The pause counts from its last read: pieces 80 ms apart wait for
        // the line end, however long they take in all.
        {"a first line in pieces 80 ms apart",
         {{0, "DTU00001.COMSTR=SET "}, {80, "1"}, {160, "0"}, {240, "0"}, {320, "0"}, {400, " "}, {480, "x"},
          {560, "x"}, {640, "x"}, {720, "x"}, {800, "x"}, {880, "x"}, {960, "x"}, {1040, "x"}, {1120, "x"},
          {1200, "\r\n"}},
         {"1200 command:DTU00001.COMSTR=SET 1000 xxxxxxxxx"}},
        {"a first line cut, its end 300 ms later", {{0, "DTU00001.COMSTR=SET 10"}, {300, "00\r\n"}},
         {"300 command:DTU00001.COMSTR=SET 1000"}},
        // A client that connects for one command: its end is the command's.
        {"one command, then the end", {{0, "DTU00001.COMSTR=hi"}, {5, kClose}}, {"5 command:DTU00001.COMSTR=hi"}},
        {"two commands, then the end", {{0, "DTU00001.DO1=1"}, {50, "DTU00001.DO2=1"}, {60, kClose}},
         {"60 command:DTU00001.DO1=1", "60 command:DTU00001.DO2=1"}},
        // A reset cuts off what may have been the beginning of a line.
        {"a first read, then a reset", {{0, "DTU00001.COMSTR=SET 10"}, {100, kReset}},
         {"100 unended:DTU00001.COMSTR=SET 10"}},
        // Once it has ended a line, it ends its commands with line ends.
        {"a line end later", {{0, "DTU00001.DO1=1"}, {2000, "DTU00001.DO2=1\r\nDTU00001.DO1"}, {2050, "=0"}, {9000, "\n"}},
         {"1000 command:DTU00001.DO1=1", "2000 command:DTU00001.DO2=1", "9000 command:DTU00001.DO1=0"}},
        // Each read within the bounds of one command.
        {"a read too long", {{0, "DTU00001.COMSTR=a"}, {1000, "DTU00001.COMSTR=" + QByteArray(MaxOpcValueBytes + 1, 'v')}},
         {"1000 command:DTU00001.COMSTR=a", "1000 refused:DTU00001.COMSTR=" + QByteArray(MaxOpcValueBytes + 1, 'v')}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame(c.steps), c.items) << c.what;
}

TEST(OpcClientFramerTest, WhatItHoldsOfTheFirstReadsIsBounded)
{
    // A first line that never ends, 1000 bytes a read: held up to the
    // bound, then refused whole up to its line end.
    QList<Step> steps;
    for (int i = 0; i < 40; ++i)
        steps.append({i * 10, QByteArray(1000, 'x')});
    steps.append({400, "xx\r\nDTU00001.DO1=1\r\n"});
    steps.append({2000, kClose});
    const QList<QByteArray> items = frame(steps);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], "80 refused:" + QByteArray(MaxOpcCommandBytes, 'x'));
    EXPECT_EQ(items[1], "400 command:DTU00001.DO1=1");

    // No time, no bytes: nothing.
    OpcClientFramer empty;
    EXPECT_TRUE(empty.read("", 0).isEmpty());
    EXPECT_EQ(empty.deadline(), -1);
    EXPECT_TRUE(empty.end(false).isEmpty());
}
