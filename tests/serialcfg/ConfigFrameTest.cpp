// The serial configuration frame as pure functions: building, finding the
// start, the sum, and the two evaluations with their order of checks; the
// frame log lines that hide the values of secret parameters.
#include "support/HexText.h"

#include "dialogs/framework/FrameLog.h"
#include "serialcfg/ConfigFrame.h"
#include "serialcfg/SerialFrameProtocol.h"

#include <gtest/gtest.h>

using quoritest::H;
using quoritest::Hex;

TEST(ConfigFrame, BuildsTheFrameOfARequest)
{
    struct Case {
        quint16 command;
        QByteArray payload;
        const char* frame;
    } cases[] = {
        {0xE006, {}, "AA 55 00 04 E0 06 00 EA"},
        {0x0059, "m", "AA 55 00 05 00 59 6D 00 CB"},
        {0xE003, {}, "AA 55 00 04 E0 03 00 E7"},
        {0xE000, {}, "AA 55 00 04 E0 00 00 E4"},
        {0xE000, "IJKL", "AA 55 00 08 E0 00 49 4A 4B 4C 02 12"},
        {0xF000, H("05"), "AA 55 00 05 F0 00 05 00 FA"},
        // The sum wraps at 65536.
        {0xFFFF, QByteArray(300, char(0xFF)), nullptr},
    };
    for (const Case& c : cases) {
        const QByteArray frame = ConfigFrame::Build(c.command, c.payload);
        if (c.frame) {
            EXPECT_EQ(Hex(frame), c.frame) << std::hex << c.command;
            continue;
        }
        ASSERT_EQ(frame.size(), 6 + 300 + 2);
        const quint32 sum = 0x01 + 0x30 + 0xFF + 0xFF + 300 * 0xFF; // LEN 0x0130
        EXPECT_EQ(quint8(frame[frame.size() - 2]), quint8((sum >> 8) & 0xFF));
        EXPECT_EQ(quint8(frame[frame.size() - 1]), quint8(sum & 0xFF));
    }
}

TEST(ConfigFrame, FindsTheStartAndSums)
{
    EXPECT_EQ(ConfigFrame::FindStart(H("00FFAA5500")), 2);
    EXPECT_EQ(ConfigFrame::FindStart(H("AAAA55")), 1);
    EXPECT_EQ(ConfigFrame::FindStart(H("55AA")), -1);
    EXPECT_EQ(ConfigFrame::FindStart(H("AA")), -1);
    EXPECT_EQ(ConfigFrame::FindStart({}), -1);
    EXPECT_EQ(ConfigFrame::Sum(H("0004E006")), 0x00EA);
    EXPECT_EQ(ConfigFrame::Sum(QByteArray(258, char(0xFF))), quint16(258 * 0xFF));
    EXPECT_EQ(ConfigFrame::Sum({}), 0);
}

TEST(ConfigFrame, AcknowledgementChecksInTheirOrder)
{
    struct Case {
        const char* reply;
        int result;
    } cases[] = {
        {"", -2},                           // nothing received
        {"AA55000400F000F4", 0},            // accepted
        {"00FFAA55000400F000F4", 0},        // noise before the frame is skipped
        {"AA55000400F100F5", -1},           // refused
        {"AA55000400F100F6", -4},           // wrong sum
        {"AA55000500F00000F5", -2},         // a frame of another length
        {"AA550004E00600EA", -3},           // an echo of the reset request
        {"AA550004E0F001D4", -3},           // only 00 F0 is accepted
        {"00F0", -3},                       // no frame start
        {"AA", -3},                         // half a start
        {"AA55", -4},                       // ends before LEN
        {"AA5500", -4},
        {"AA55000400F000", -4},             // ends before the sum
        {"AA55000400F000F400", 0},          // bytes after the frame are not looked at
        {"AA55000000", -2},                 // LEN 0: its own bytes are its sum; another length
        {"AA55FFFF00F000F4", -4},           // LEN beyond the bytes
        {"AA55AA55000400F000F4", -4},       // the first start is taken
    };
    for (const Case& c : cases) {
        QByteArray reply = QByteArray::fromHex(QByteArray(c.reply).replace(' ', ""));
        EXPECT_EQ(ConfigFrame::EvaluateAck(reply), c.result) << c.reply;
    }
}

TEST(ConfigFrame, ReadReplyChecksInTheirOrder)
{
    using RC = ConfigFrame::ReadCheck;
    struct Case {
        const char* reply;
        RC check;
        const char* body; // the records handed on, when Good
    } cases[] = {
        {"", RC::NoReply, nullptr},
        {"AA550004E00000E4", RC::Good, ""},                    // no records
        {"AA550004E00000E400", RC::BadChecksum, nullptr},      // one byte after it
        {"00AA550004E00000E4", RC::BadHeader, nullptr},        // no search here
        {"55AA0004E00000E4", RC::BadHeader, nullptr},
        {"AA", RC::BadHeader, nullptr},
        {"AA550004", RC::BadCommand, nullptr},                 // too short for a command word
        {"AA550004E001", RC::BadCommand, nullptr},
        {"AA550004E00100E5", RC::BadCommand, nullptr},
        {"AA550004E00000E5", RC::BadChecksum, nullptr},
        {"AA550009E000000300500001 3C", RC::Good, "00 03 00 50 00"},
        // A LEN beyond the bytes: the records that are there.
        {"AA55000AE00000030050", RC::BadChecksum, nullptr},
    };
    for (const Case& c : cases) {
        const QByteArray reply = QByteArray::fromHex(QByteArray(c.reply).replace(' ', ""));
        EXPECT_EQ(ConfigFrame::CheckReadReply(reply), c.check) << c.reply;
        if (c.body) {
            EXPECT_EQ(Hex(ConfigFrame::ReadReplyBody(reply).toByteArray()), c.body) << c.reply;
        }
    }
    // The body is LEN - 4 bytes from offset 6, fewer when the reply is short.
    EXPECT_EQ(Hex(ConfigFrame::ReadReplyBody(H("AA55000AE0000003005000")).toByteArray()), "00 03 00 50 00");
    EXPECT_EQ(Hex(ConfigFrame::ReadReplyBody(H("AA550002E000")).toByteArray()), "");
    EXPECT_EQ(Hex(ConfigFrame::ReadReplyBody(H("AA55")).toByteArray()), "");
}

TEST(ConfigFrame, LogLinesHideSecretWritesAndShowOnlyClearRecordsOfReadReplies)
{
    // 0x0031 and 0x0034 are the passwords; 0x0030 is a row the table
    // knows that is no secret.
    const auto isSecret = [](int paramId) { return paramId == 0x0031 || paramId == 0x0034; };
    const ReplyMask mask = SerialFrameProtocol().replyMask([](int paramId) { return paramId == 0x0030; });
    const SerialFrameProtocol protocol;
    enum Kind { Request, Reply };
    struct Case {
        const char* what;
        Kind kind;
        QByteArray bytes;
        const char* line;
    } cases[] = {
        // Head, length, command and sum stay visible.
        {"write", Request, ConfigFrame::Build(0x0031, "abc123"), "下行：AA 55 00 0A 00 31 ** ** ** ** ** ** 01 F7 "},
        {"empty write", Request, ConfigFrame::Build(0x0034), "下行：AA 55 00 04 00 34 00 38 "},
        {"other write", Request, ConfigFrame::Build(0x0030, "ABC00001"),
         "下行：AA 55 00 0C 00 30 41 42 43 30 30 30 30 31 01 F3 "},
        {"read", Request, ConfigFrame::Build(0xE000, H("00310034")), "下行：AA 55 00 08 E0 00 00 31 00 34 01 4D "},
        {"reply", Reply, H("AA55 0010 E000 000500316162 63 000300300A 0289"),
         "上行：AA 55 00 10 E0 00 ** ** ** ** ** ** ** 00 03 00 30 0A ** ** "},
        // The records are where they are also when the sum fails ...
        {"reply, bad sum", Reply, H("AA55 0010 E000 000500316162 63 000300300A 0200"),
         "上行：AA 55 00 10 E0 00 ** ** ** ** ** ** ** 00 03 00 30 0A ** ** "},
        // ... or the frame ends within a record.
        {"record running short", Reply, H("AA55 0010 E000 0005003161 62"), "上行：AA 55 00 10 E0 00 ** ** ** ** ** ** "},
        // Bytes before the start (the rest of an earlier answer) hide; the
        // frame's records are found where the frame begins.
        {"bytes before the start", Reply, H("00 AA55 000A E000 000400347077 0209"),
         "上行：** AA 55 00 0A E0 00 ** ** ** ** ** ** ** ** "},
        {"an acknowledgement before the frame", Reply, H("AA55 0004 00F0 00F4" "AA55 000A E000 000400347077 0209"),
         "上行：** ** ** ** ** ** ** ** AA 55 00 0A E0 00 ** ** ** ** ** ** ** ** "},
        // No read reply: nothing of it was placed by a walk.
        {"acknowledgement", Reply, H("AA55 0004 00F0 00F4"), "上行：** ** ** ** ** ** ** ** "},
        {"cut within the head", Request, H("AA55 000A 00"), "下行：AA 55 00 0A 00 "},
    };
    for (const Case& c : cases) {
        const QString line = c.kind == Request
                                 ? RequestLogLine(c.bytes, protocol.secretBytesOfRequest(c.bytes, isSecret))
                                 : mask.replyLine(c.bytes);
        EXPECT_EQ(line, QString::fromUtf8(c.line)) << c.what;
    }
}
