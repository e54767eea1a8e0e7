// Frame log lines that hide the values of secret parameters: each byte of
// a hidden span as "**", and the spans a protocol finds for a write's value
// and for the values of a read reply's records, in both protocol
// generations; a source's replies masked piece by piece as they come, and
// what that costs. The serial frame has its cases with the serial tool's
// tests.
#include "support/HexText.h"

#include "dialogs/framework/FrameLog.h"
#include "dialogs/framework/IncomingSecrets.h"
#include "dialogs/framework/ParamProtocol.h"

#include <gtest/gtest.h>

using quoritest::H;

namespace {

// The passwords of the cases: 0x40 and 0x31 (a login password), 0x34 (an
// APN password); with two-byte ids, 0x0031 and 0x0034.
bool IsSecret(int paramId)
{
    return paramId == 0x40 || paramId == 0x31 || paramId == 0x34;
}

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

TEST(SecretLogLines, TheProtocolsHideTheValuesOfSecretWritesAndRecords)
{
    const CfgProtoAProtocol oneByte;
    const CfgProtoBProtocol twoByte;
    const CfgProtoBProtocol cellular(CfgProtoB::AckRule::WholeWord);
    enum Kind { Request, Reply };
    struct Case {
        const char* what;
        const ParamProtocol& protocol;
        Kind kind;
        const char* bytes;
        const char* line;
    } cases[] = {
        // One-byte commands.
        {"write", oneByte, Request, "40616263313233", "下行：40 ** ** ** ** ** ** "},
        {"empty write", oneByte, Request, "34", "下行：34 "},
        {"other write", oneByte, Request, "3001", "下行：30 01 "},
        {"read of the secret ids", oneByte, Request, "4F4034", "下行：4F 40 34 "},
        {"QXL204 read", oneByte, Request, "214034", "下行：21 40 34 "},
        {"reset", oneByte, Request, "69", "下行：69 "},
        {"defaults", oneByte, Request, "4E", "下行：4E "},
        {"reply", oneByte, Reply, "A0 00023001 0007406162633132 33 0003347077",
         "上行：A0 00 02 30 01 00 07 40 ** ** ** ** ** ** 00 03 34 ** ** "},
        {"record running short", oneByte, Reply, "A0 00074061 62", "上行：A0 00 07 40 ** ** "},
        {"record of length 1, then one", oneByte, Reply, "A0 000140 00023458", "上行：A0 00 01 40 00 02 34 ** "},
        {"remainder after a record", oneByte, Reply, "A0 00023458 0040", "上行：A0 00 02 34 ** 00 40 "},
        {"not a read reply", oneByte, Reply, "A1 0003406162", "上行：A1 00 03 40 61 62 "},
        {"acknowledgement", oneByte, Reply, "F0", "上行：F0 "},
        {"acknowledgement behind", oneByte, Reply, "A0 00034061 62 F0", "上行：A0 00 03 40 ** ** F0 "},
        // Two-byte command words.
        {"write", twoByte, Request, "0031616263313233", "下行：00 31 ** ** ** ** ** ** "},
        {"write, cellular", cellular, Request, "00347077", "下行：00 34 ** ** "},
        {"other write", twoByte, Request, "00306162", "下行：00 30 61 62 "},
        {"read", twoByte, Request, "E00000310034", "下行：E0 00 00 31 00 34 "},
        {"reset", twoByte, Request, "E006", "下行：E0 06 "},
        {"defaults", twoByte, Request, "E003", "下行：E0 03 "},
        {"reply", twoByte, Reply, "E000 0005003161 6263 000300300A",
         "上行：E0 00 00 05 00 31 ** ** ** 00 03 00 30 0A "},
        {"reply, cellular", cellular, Reply, "E000 000400347077", "上行：E0 00 00 04 00 34 ** ** "},
        {"record running short", twoByte, Reply, "E000 0008003470", "上行：E0 00 00 08 00 34 ** "},
        {"head only, then a remainder", twoByte, Reply, "E000 00020034 000400",
         "上行：E0 00 00 02 00 34 00 04 00 "},
        {"not a read reply", twoByte, Reply, "E001 000400347077", "上行：E0 01 00 04 00 34 70 77 "},
        {"acknowledgement", cellular, Reply, "00F0", "上行：00 F0 "},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = H(c.bytes);
        const QString line = c.kind == Request
                                 ? RequestLogLine(bytes, c.protocol.secretBytesOfRequest(bytes, IsSecret))
                                 : ReplyLogLine(bytes, c.protocol.secretBytesOfReply(bytes, IsSecret));
        EXPECT_EQ(line, QString::fromUtf8(c.line)) << c.what << ": " << c.bytes;
    }
}

TEST(SecretLogLines, ASourceHidesWhatItsRepliesOwnRecordsAndACutRecordOweNothingBeyond)
{
    // Pieces of one source in the order they came, each a stored reply of
    // the DTU (a link packet), and their lines.
    const ReplyLayout oneByte = CfgProtoAProtocol().replyLayout();
    const ReplyLayout twoByte = CfgProtoBProtocol().replyLayout();
    const ReplyLayout frames{ReplyLayout::Carrier::Frame, {}, 2};
    struct Case {
        const char* what;
        ReplyLayout layout;
        QList<const char*> pieces;
        QList<const char*> lines;
    } cases[] = {
        {"an acknowledgement, then a reply", oneByte, {"F0", "A0 0007405333637233 74"},
         {"上行：F0 ", "上行：A0 00 07 40 ** ** ** ** ** ** "}},
        {"a reply behind another", oneByte, {"A0 00023001", "A0 0003406162"},
         {"上行：A0 00 02 30 01 ", "上行：A0 00 03 40 ** ** "}},
        {"cut inside the value", oneByte, {"A0 00074053 33", "63723374"},
         {"上行：A0 00 07 40 ** ** ", "上行：** ** ** ** "}},
        {"cut inside the record head", oneByte, {"A0 0007", "40 5333637233 74"},
         {"上行：A0 00 07 ", "上行：40 ** ** ** ** ** ** "}},
        {"cut three times", oneByte, {"A0 00", "07 4053", "3363", "7233 74 00023001"},
         {"上行：A0 00 ", "上行：07 40 ** ", "上行：** ** ", "上行：** ** ** 00 02 30 01 "}},
        // The rest of a cut reply carries its other records on.
        {"the rest with more records", oneByte, {"A0 00074053 33", "63723374 0003347077 00023001"},
         {"上行：A0 00 07 40 ** ** ", "上行：** ** ** ** 00 03 34 ** ** 00 02 30 01 "}},
        // A reply that ended between two records owes nothing: the next
        // reply is walked from its own head (here the head A0 00 31 would
        // read as a password's record), and bytes that are no reply are
        // not walked.
        {"a whole reply, then one whose head reads on as a password's record", oneByte,
         {"A0 00023001", "A0 0031 79 414243444546474849414243444546474849414243444546474849414243444546474849414243444546474849414243",
          "A0 0003405333"},
         {"上行：A0 00 02 30 01 ",
          "上行：A0 00 31 79 41 42 43 44 45 46 47 48 49 41 42 43 44 45 46 47 48 49 41 42 43 44 45 46 47 48 49 41 42 43 "
          "44 45 46 47 48 49 41 42 43 44 45 46 47 48 49 41 42 43 ",
          "上行：A0 00 03 40 ** ** "}},
        {"a whole reply, then bytes that are no reply", oneByte, {"A0 00023001", "00034061 62"},
         {"上行：A0 00 02 30 01 ", "上行：00 03 40 61 62 "}},
        // A remainder too short for a record head is no record when a reply
        // follows it.
        {"a remainder, then a reply", oneByte, {"A0 00023001 0040", "A0 0003406162"},
         {"上行：A0 00 02 30 01 00 40 ", "上行：A0 00 03 40 ** ** "}},
        {"an acknowledgement, then a reply", twoByte, {"00F0", "E000 00080031533363723374"},
         {"上行：00 F0 ", "上行：E0 00 00 08 00 31 ** ** ** ** ** ** "}},
        {"a reply behind another", twoByte, {"E000 000300300A", "E000 000400347077"},
         {"上行：E0 00 00 03 00 30 0A ", "上行：E0 00 00 04 00 34 ** ** "}},
        {"cut inside the value", twoByte, {"E000 000800315333", "63723374"},
         {"上行：E0 00 00 08 00 31 ** ** ", "上行：** ** ** ** "}},
        {"cut inside the record head", twoByte, {"E000 000800", "31 533363723374"},
         {"上行：E0 00 00 08 00 ", "上行：31 ** ** ** ** ** ** "}},
        // A serial frame is found wherever it begins and ends where its
        // length says, however the line cuts it.
        {"a frame behind noise, cut in its head", frames, {"0102 AA55 00", "0C E000 0006 0031 5333 6372 3374 1234"},
         {"上行：01 02 AA 55 00 ", "上行：0C E0 00 00 06 00 31 ** ** ** ** 33 74 12 34 "}},
        {"a frame cut in its value, another behind it", frames,
         {"AA55 000C E000 0006 0031 53", "33 6372 1234 AA55 000A E000 0004 0034 7077 5678"},
         {"上行：AA 55 00 0C E0 00 00 06 00 31 ** ", "上行：** ** ** 12 34 AA 55 00 0A E0 00 00 04 00 34 ** ** 56 78 "}},
        {"an acknowledgement frame is not walked", frames, {"AA55 0004 00F0 00F4", "0004 0034 7077"},
         {"上行：AA 55 00 04 00 F0 00 F4 ", "上行：00 04 00 34 70 77 "}},
    };
    for (const Case& c : cases) {
        IncomingSecrets source;
        for (qsizetype i = 0; i < c.pieces.size(); ++i) {
            const QByteArray piece = H(c.pieces[i]);
            const PieceSecrets secrets = source.next(piece, c.layout, IsSecret);
            EXPECT_EQ(ReplyLogLine(piece, secrets.hidden), QString::fromUtf8(c.lines[i])) << c.what << ", piece " << i;
        }
    }
}

TEST(SecretLogLines, MaskingCostsAtMostTwoStepsAndOneMarkPerByte)
{
    // Replies made to cost: records that each read as a new reply's head
    // and a password, read replies of 16 kB in 1 kB pieces, serial frame
    // heads that fail at their last byte.
    const auto repeated = [](const char* hex, qsizetype size) {
        QByteArray bytes;
        while (bytes.size() < size)
            bytes += H(hex);
        return bytes.left(size);
    };
    const ReplyLayout frames{ReplyLayout::Carrier::Frame, {}, 2};
    const CfgProtoAProtocol oneByte;
    const CfgProtoBProtocol twoByte;
    struct Case {
        const char* what;
        ReplyLayout layout;
        QByteArray bytes;
        qsizetype pieceSize;
        bool hides = true; // some bytes are a password's
    } cases[] = {
        {"one-byte, the head alone first", oneByte.replyLayout(), H("A0") + repeated("000240A0", 16384), 1024},
        {"one-byte, one piece", oneByte.replyLayout(), H("A0") + repeated("000240A0", 16384), 16385},
        {"one-byte, short records", oneByte.replyLayout(), H("A0") + repeated("000040", 16384), 1000},
        {"two-byte", twoByte.replyLayout(), H("E000") + repeated("00030031E000", 16384), 1024},
        {"two-byte, empty records", twoByte.replyLayout(), H("E000") + repeated("0001", 16384), 1024},
        {"frames", frames, repeated("AA55FFFFE000 00030031AA55", 32768), 1024},
        {"frame heads failing late", frames, repeated("AA55AA55AA55E001", 32768), 100, false},
        {"frames, byte by byte", frames, repeated("AA55000CE000 00060031535333 1234", 4096), 1},
    };
    for (const Case& c : cases) {
        IncomingSecrets source;
        qsizetype marks = 0;
        qsizetype marked = 0;
        for (qsizetype at = 0; at < c.bytes.size(); at += c.pieceSize) {
            const QByteArray piece = c.bytes.mid(at, c.pieceSize);
            const PieceSecrets secrets = source.next(piece, c.layout, [](int) { return true; });
            qsizetype end = 0;
            for (const HiddenBytes& h : secrets.hidden) {
                ASSERT_GE(h.at, end) << c.what << ": spans out of order or over each other";
                ASSERT_LE(h.at + h.size, piece.size()) << c.what;
                end = h.at + h.size;
                marked += h.size;
            }
            marks += secrets.hidden.size();
        }
        EXPECT_LE(source.steps(), SourceWalkSteps * c.bytes.size()) << c.what;
        EXPECT_LE(marks, c.bytes.size()) << c.what;
        EXPECT_LE(marked, c.bytes.size()) << c.what;
        EXPECT_EQ(marked > 0, c.hides) << c.what;
    }
}
