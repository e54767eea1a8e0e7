// Frame log lines that hide the values of secret parameters: each byte of
// a hidden span as "**", the spans a protocol finds for a write's value,
// and the masking of what a device sent, which shows only what a walk of
// the line itself placed in a complete record of a clear id, in both
// protocol generations and the serial frames; and what that costs. The
// dialogs' own lines have their cases in SourceMaskingTest.
#include "support/HexText.h"

#include "dialogs/framework/FrameLog.h"
#include "dialogs/framework/ParamProtocol.h"
#include "dialogs/framework/ReplyMask.h"

#include <gtest/gtest.h>

using quoritest::H;

namespace {

// The passwords of the cases: 0x40 and 0x31 (a login password), 0x34 (an
// APN password); with two-byte ids, 0x0031 and 0x0034.
bool IsSecret(int paramId)
{
    return paramId == 0x40 || paramId == 0x31 || paramId == 0x34;
}

// The ids a table knows that are no secret: 0x30 (a work mode), 0x3E (a
// DTU id), 0x79 (an address).
bool IsClear(int paramId)
{
    return paramId == 0x30 || paramId == 0x3E || paramId == 0x79;
}

const ReplyLayout kFrames{ReplyLayout::Carrier::Frame, {}, 2};

} // namespace

TEST(SecretLogLines, HiddenBytesShowAsStarsCutAtTheFrameEnd)
{
    struct Case {
        const char* bytes;
        QList<HiddenBytes> hidden;
        const char* line;
    } cases[] = {
        {"FA313233343536", {{1, 6}}, "下行：FA ** ** ** ** ** ** "},
        {"39", {}, "下行：39 "},
        {"E0393132", {{2, 2}}, "下行：E0 39 ** ** "},
        {"", {{0, 2}}, "下行："},
        // Spans past the end are cut there; empty spans hide nothing.
        {"4031", {{1, 6}}, "下行：40 ** "},
        {"0102", {{5, 1}, {0, 0}}, "下行：01 02 "},
        // Several spans, the bytes between them shown.
        {"0102030405", {{1, 1}, {3, 2}}, "下行：01 ** 03 ** ** "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RequestLogLine(H(c.bytes), c.hidden), QString::fromUtf8(c.line)) << c.bytes;
    EXPECT_EQ(ReplyLogLine(H("A000024031"), {{4, 1}}), QStringLiteral("上行：A0 00 02 40 ** "));
    EXPECT_EQ(LateReplyLogLine(H("A000024031"), {{4, 1}}), QStringLiteral("上行：A0 00 02 40 ** (迟到的应答，已丢弃)"));
}

TEST(SecretLogLines, WritesHideTheValuesOfSecretParameters)
{
    const CfgProtoAProtocol oneByte;
    const CfgProtoBProtocol twoByte;
    const CfgProtoBProtocol cellular(CfgProtoB::AckRule::WholeWord);
    struct Case {
        const char* what;
        const ParamProtocol& protocol;
        const char* bytes;
        const char* line;
    } cases[] = {
        {"write", oneByte, "40616263313233", "下行：40 ** ** ** ** ** ** "},
        {"empty write", oneByte, "34", "下行：34 "},
        {"other write", oneByte, "3001", "下行：30 01 "},
        {"read of the secret ids", oneByte, "4F4034", "下行：4F 40 34 "},
        {"QXL204 read", oneByte, "214034", "下行：21 40 34 "},
        {"reset", oneByte, "69", "下行：69 "},
        {"defaults", oneByte, "4E", "下行：4E "},
        {"write", twoByte, "0031616263313233", "下行：00 31 ** ** ** ** ** ** "},
        {"write, cellular", cellular, "00347077", "下行：00 34 ** ** "},
        {"other write", twoByte, "00306162", "下行：00 30 61 62 "},
        {"read", twoByte, "E00000310034", "下行：E0 00 00 31 00 34 "},
        {"reset", twoByte, "E006", "下行：E0 06 "},
        {"defaults", twoByte, "E003", "下行：E0 03 "},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = H(c.bytes);
        EXPECT_EQ(RequestLogLine(bytes, c.protocol.secretBytesOfRequest(bytes, IsSecret)), QString::fromUtf8(c.line))
            << c.what << ": " << c.bytes;
    }
}

TEST(SecretLogLines, ALineShowsOnlyCompleteRecordsOfClearIdsItsOwnWalkPlaced)
{
    const ReplyLayout oneByte = CfgProtoAProtocol().replyLayout();
    const ReplyLayout twoByte = CfgProtoBProtocol().replyLayout();
    struct Case {
        const char* what;
        ReplyLayout layout;
        const char* bytes;
        const char* line;
    } cases[] = {
        {"reply", oneByte, "A0 00023001 000740616263313233 000A3E313233343536373839 00023001",
         "上行：A0 00 02 30 01 ** ** ** ** ** ** ** ** ** 00 0A 3E 31 32 33 34 35 36 37 38 39 00 02 30 01 "},
        {"head alone", oneByte, "A0", "上行：A0 "},
        {"an unknown id", oneByte, "A0 00033A6162 00023001", "上行：A0 ** ** ** ** ** 00 02 30 01 "},
        {"record running past the end", oneByte, "A0 00023001 00073E61 62", "上行：A0 00 02 30 01 ** ** ** ** ** "},
        {"cut inside a record head", oneByte, "A0 00023001 00", "上行：A0 00 02 30 01 ** "},
        // Too short for its id: its two bytes hide, the walk goes on
        // where the dialogs split the next record.
        {"record of length 0", oneByte, "A0 0000 00023001", "上行：A0 ** ** 00 02 30 01 "},
        {"not a read reply", oneByte, "A1 00023001", "上行：** ** ** ** ** "},
        {"acknowledgement", oneByte, "F0", "上行：** "},
        // The rest of a reply cut between its records, or in one: nothing
        // of it was placed by a walk of this line.
        {"the rest of a reply", oneByte, "00074053 33637233 74 00023001", "上行：** ** ** ** ** ** ** ** ** ** ** ** ** "},
        {"reply", twoByte, "E000 0005003161 6263 000300300A 000600797F000001",
         "上行：E0 00 ** ** ** ** ** ** ** 00 03 00 30 0A 00 06 00 79 7F 00 00 01 "},
        // By whole id: 0x0130 is no 0x30.
        {"a wider id", twoByte, "E000 000301300A 000300300A", "上行：E0 00 ** ** ** ** ** 00 03 00 30 0A "},
        {"record of length 1", twoByte, "E000 0001 00 000300300A", "上行：E0 00 ** ** ** 00 03 00 30 0A "},
        {"record running short", twoByte, "E000 000300300A 0008003070", "上行：E0 00 00 03 00 30 0A ** ** ** ** ** "},
        {"not a read reply", twoByte, "E001 000300300A", "上行：** ** ** ** ** ** ** "},
        {"head cut", twoByte, "E0", "上行：** "},
        // Frames wherever they begin, each walked to its length; what lies
        // around them (a checksum, noise, the rest of a frame) hides.
        {"frame", kFrames, "AA55 0013 E000 0008 0031 533363723374 000300300A 1234",
         "上行：AA 55 00 13 E0 00 ** ** ** ** ** ** ** ** ** ** 00 03 00 30 0A ** ** "},
        {"frame behind a stray AA", kFrames, "AA AA55 0009 E000 000300300A 1234",
         "上行：** AA 55 00 09 E0 00 00 03 00 30 0A ** ** "},
        {"frame behind a failed head", kFrames, "AA55 0009 E001 AA55 0009 E000 000300300A",
         "上行：** ** ** ** ** ** AA 55 00 09 E0 00 00 03 00 30 0A "},
        {"record past its frame", kFrames, "AA55 0008 E000 000300300A 1234", "上行：AA 55 00 08 E0 00 ** ** ** ** ** ** ** "},
        {"frame cut in its record", kFrames, "0102 AA55 0011 E000 0006 0031 5333", "上行：** ** AA 55 00 11 E0 00 ** ** ** ** ** ** "},
        {"rest of a frame", kFrames, "6372 3374 1234 AA55 0009 E000 000300300A",
         "上行：** ** ** ** ** ** AA 55 00 09 E0 00 00 03 00 30 0A "},
        {"acknowledgement frame", kFrames, "AA55 0004 00F0 00F4", "上行：** ** ** ** ** ** ** ** "},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = H(c.bytes);
        EXPECT_EQ(ReplyMask(c.layout, IsClear).replyLine(bytes), QString::fromUtf8(c.line))
            << c.what << ": " << c.bytes << "\n" << ReplyMask(c.layout, IsClear).replyLine(bytes).toStdString();
    }
    // Without a layout, or with no clear id, nothing but a reply's head.
    EXPECT_EQ(ReplyMask().replyLine(H("A0 00023001")), QStringLiteral("上行：** ** ** ** ** "));
    EXPECT_EQ(ReplyMask(oneByte, {}).replyLine(H("A0 00023001")), QStringLiteral("上行：A0 ** ** ** ** "));
}

TEST(SecretLogLines, MaskingIsLinearCountedFromOutside)
{
    // Lines made to cost: records that each read as a reply's head, 4-byte
    // records, empty records, serial frame heads that fail at their last
    // byte, frames one behind the other. The work is counted by the walk
    // and from outside: the clear test is asked at most once per record.
    const auto repeated = [](const char* hex, qsizetype size) {
        QByteArray bytes;
        while (bytes.size() < size)
            bytes += H(hex);
        return bytes.left(size);
    };
    const CfgProtoAProtocol oneByte;
    const CfgProtoBProtocol twoByte;
    struct Case {
        const char* what;
        ReplyLayout layout;
        QByteArray bytes;
        qsizetype recordHead; // the least bytes one record takes
    } cases[] = {
        {"one-byte", oneByte.replyLayout(), H("A0") + repeated("000230A0", 65536), 3},
        {"one-byte, short records", oneByte.replyLayout(), H("A0") + repeated("000040", 65536), 2},
        {"two-byte", twoByte.replyLayout(), H("E000") + repeated("00030030E000", 65536), 4},
        {"two-byte, empty records", twoByte.replyLayout(), H("E000") + repeated("0001", 65536), 2},
        {"frames", kFrames, repeated("AA55FFFFE000 00030030AA55", 65536), 4},
        {"frame heads failing late", kFrames, repeated("AA55AA55AA55E001", 65536), 4},
        {"small frames", kFrames, repeated("AA550009E000 000300300A 1234", 65536), 4},
    };
    for (const Case& c : cases) {
        qint64 asked = 0;
        const ReplyMask mask(c.layout, [&asked](int id) {
            ++asked;
            return id == 0x30;
        });
        qint64 steps = 0;
        const QList<HiddenBytes> hidden = mask.hidden(c.bytes, &steps);
        EXPECT_LE(steps, 2 * c.bytes.size()) << c.what;
        EXPECT_LE(asked, c.bytes.size() / c.recordHead + 1) << c.what;
        qsizetype end = 0;
        for (const HiddenBytes& h : hidden) {
            ASSERT_GE(h.at, end) << c.what << ": spans out of order or over each other";
            ASSERT_GT(h.size, 0) << c.what;
            end = h.at + h.size;
        }
        EXPECT_LE(end, c.bytes.size()) << c.what;
        EXPECT_LE(hidden.size(), c.bytes.size()) << c.what;
    }
}
