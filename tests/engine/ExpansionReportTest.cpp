/*
 * Checks DecodeExpansionReply, which turns an expansion reply into typed reports: the first byte
 * is a code, the rest its data. The result depends on the transport and, over TCP, on the version
 * string. The cases pin which codes each transport decodes, how wrong lengths are handled, how
 * analogue readings are scaled and rounded, and when a reply counts as a report reply with its
 * payload passed on.
 */
#include "engine/ExpansionReport.h"

#include <gtest/gtest.h>

namespace {

using Reports = std::vector<ExpansionReport>;

ExpansionDecoding tcp(const char* hex, QByteArrayView version = {})
{
    return DecodeExpansionReply(QByteArray::fromHex(hex), LinkTransport::Tcp, version);
}
ExpansionDecoding udp(const char* hex)
{
    return DecodeExpansionReply(QByteArray::fromHex(hex), LinkTransport::Udp, {});
}

// A 16-byte record of the analogue block: raw value, kind, 13 unread bytes.
QByteArray blockRecord(quint16 raw, quint8 kind)
{
    // Filled with 0xEE first; then only bytes 0 to 2 are set, with the raw value big-endian in
    // bytes 0 and 1 and the kind in byte 2.
    QByteArray r(16, '\xEE');
    r[0] = char(raw >> 8);
    r[1] = char(raw & 0xFF);
    r[2] = char(kind);
    return r;
}

} // namespace

TEST(ExpansionReport, IoReportsNeedExactlyFiveBytesOnBothTransports)
{
    // Code 04 maps to input state 1, 03 to 2 and 05 to 0. The four bytes after the code are two
    // big-endian 16-bit values: 0003 and 0001 give 3 and 1.
    struct Case {
        const char* payload;
        Reports reports;
    } cases[] = {
        {"0400030001", {IoStateReport{1, 3, 1}}},
        {"0301020304", {IoStateReport{2, 0x0102, 0x0304}}},
        {"05FFFF0000", {IoStateReport{0, 0xFFFF, 0}}},
    };
    for (const Case& c : cases) {
        for (const auto& decoded : {tcp(c.payload), udp(c.payload)}) {
            EXPECT_EQ(decoded.reports, c.reports) << c.payload;
            EXPECT_TRUE(decoded.reportReply);
        }
    }
    // One byte too many, one too few, or the code alone gives no report, and on neither transport
    // is the reply a report reply.
    for (const char* wrong : {"040003000100", "04000300", "04"}) {
        const ExpansionDecoding d = tcp(wrong);
        EXPECT_TRUE(d.reports.empty()) << wrong;
        EXPECT_FALSE(d.reportReply) << wrong;
        EXPECT_FALSE(udp(wrong).reportReply) << wrong;
    }
}

TEST(ExpansionReport, ShiftedVersionsNumberTheirReportsTwoLowerOverTcpOnly)
{
    // With these versions over TCP the codes sit two lower: 02 reads as 04, 01 as 03 and 03 as 05.
    EXPECT_EQ(tcp("0200010000", "BV E2.1 A").reports, (Reports{IoStateReport{1, 1, 0}}));
    EXPECT_EQ(tcp("0100010000", "DUZ-1").reports, (Reports{IoStateReport{2, 1, 0}}));
    EXPECT_EQ(tcp("0300010000", "DUZ-1").reports, (Reports{IoStateReport{0, 1, 0}}));
    // 4 becomes the alarm report; 5 and 6 stay what they are.
    EXPECT_EQ(tcp("040101FF", "x A").reports, (Reports{DIAlarmReport{1, 1}}));
    EXPECT_EQ(tcp("0500010000", "x A").reports, (Reports{IoStateReport{0, 1, 0}}));
    // Without the marks, or over UDP, codes 1 and 2 mean nothing.
    EXPECT_TRUE(tcp("0200010000", "BV-A").reports.empty());
    EXPECT_TRUE(tcp("0200010000", "xa").reports.empty());
    EXPECT_TRUE(DecodeExpansionReply(QByteArray::fromHex("0200010000"), LinkTransport::Udp, "x A").reports.empty());
}

TEST(ExpansionReport, DIAlarmPairsEndAtTheFirstFFOrTheLastWholePair)
{
    // Pairs are channel then value. 0601010200FF yields (1,1) and (2,0) and stops at FF, and a
    // trailing odd byte is dropped.
    EXPECT_EQ(tcp("0601010200FF").reports, (Reports{DIAlarmReport{1, 1}, DIAlarmReport{2, 0}}));
    EXPECT_EQ(tcp("0601010200FF0301").reports, (Reports{DIAlarmReport{1, 1}, DIAlarmReport{2, 0}}));
    EXPECT_EQ(tcp("060101020003").reports, (Reports{DIAlarmReport{1, 1}, DIAlarmReport{2, 0}}));
    EXPECT_EQ(tcp("0601FF").reports, Reports{}); // the pair is cut by FF
    EXPECT_TRUE(tcp("06").reports.empty());
    EXPECT_TRUE(udp("0601010200FF").reports.empty());
}

TEST(ExpansionReport, SecondPortDataIsReportedWithoutItsCode)
{
    // Code 10 reports the bytes after it, 41 42 here, both as the report and as reportedPayload,
    // without the code byte.
    for (const auto& d : {tcp("104142"), udp("104142")}) {
        EXPECT_EQ(d.reports, (Reports{SecondPortReport{"AB"}}));
        EXPECT_EQ(d.reportedPayload, QByteArray("AB"));
    }
    const ExpansionDecoding empty = tcp("10");
    EXPECT_EQ(empty.reports, (Reports{SecondPortReport{}}));
    EXPECT_TRUE(empty.reportedPayload.isEmpty());
}

TEST(ExpansionReport, AnalogueBlockScalesByRangeAndKindThenReportsInputs)
{
    // Layout: code 16, range 01, record count 03, the 16-byte records, then two bytes of input
    // state. Kind 0 gives a current, kind 1 a voltage and kind 2 an input. Here the third record
    // sets mask bit 2 (value 4), giving IoStateReport{1, 4, 5}.
    QByteArray p = QByteArray::fromHex("160103");
    p += blockRecord(0x0100, 0) + blockRecord(0x03FF, 1) + blockRecord(0x1234, 2);
    p += QByteArray::fromHex("0005");
    const ExpansionDecoding d = DecodeExpansionReply(p, LinkTransport::Tcp, {});
    // Channels count from 1. Raw 256 of kind 0 is 6.88172043 before rounding, hence 6.882.
    EXPECT_EQ(d.reports, (Reports{ADValueReport{1, 256, 0, 6.882}, ADValueReport{2, 1023, 3.3, 0},
                                  IoStateReport{1, 4, 5}}));
    EXPECT_TRUE(DecodeExpansionReply(p, LinkTransport::Udp, {}).reports.empty());

    // Ranges 0 and 2, and a range without multipliers (raw value only).
    QByteArray r0 = QByteArray::fromHex("160002") + blockRecord(1000, 0) + blockRecord(1023, 1);
    // The range byte picks the scale: raw 1023 of kind 1 is 2.5 at range 0, 3.3 at range 1 and 4.9
    // at range 2, while range 7 keeps only the raw value.
    EXPECT_EQ(DecodeExpansionReply(r0, LinkTransport::Tcp, {}).reports,
              (Reports{ADValueReport{1, 1000, 0, 20.365}, ADValueReport{2, 1023, 2.5, 0}}));
    QByteArray r2 = QByteArray::fromHex("160202") + blockRecord(1000, 0) + blockRecord(1023, 1);
    EXPECT_EQ(DecodeExpansionReply(r2, LinkTransport::Tcp, {}).reports,
              (Reports{ADValueReport{1, 1000, 0, 39.915}, ADValueReport{2, 1023, 4.9, 0}}));
    QByteArray r7 = QByteArray::fromHex("160701") + blockRecord(77, 1);
    EXPECT_EQ(DecodeExpansionReply(r7, LinkTransport::Tcp, {}).reports, (Reports{ADValueReport{1, 77, 0, 0}}));
}

TEST(ExpansionReport, AnalogueBlockInputMaskCoversTheFirstEightRecordsOnly)
{
    QByteArray p = QByteArray::fromHex("16010A");
    for (int i = 0; i < 10; ++i)
        p += blockRecord(0, i == 0 || i == 7 || i == 9 ? 2 : 9); // kind 9: nothing
    p += QByteArray::fromHex("1234");
    EXPECT_EQ(DecodeExpansionReply(p, LinkTransport::Tcp, {}).reports, (Reports{IoStateReport{1, 0x81, 0x1234}}));
    // Only a record beyond the eighth is an input: no mask, no report.
    QByteArray late = QByteArray::fromHex("160109");
    for (int i = 0; i < 9; ++i)
        late += blockRecord(0, i == 8 ? 2 : 9);
    late += QByteArray::fromHex("0001");
    EXPECT_TRUE(DecodeExpansionReply(late, LinkTransport::Tcp, {}).reports.empty());
}

TEST(ExpansionReport, ShortPayloadsAreDecodedOnlyAsFarAsWholeItemsGo)
{
    // Block announcing 3 records with 1.5 present and no input states.
    QByteArray block = QByteArray::fromHex("160103") + blockRecord(0x0100, 2) + blockRecord(0x0100, 0).left(8);
    EXPECT_TRUE(DecodeExpansionReply(block, LinkTransport::Tcp, {}).reports.empty());
    // Both records are whole, but only one of the two input-state bytes follows, so the kind 0
    // record is reported and the input state is not.
    QByteArray twoOk = QByteArray::fromHex("160102") + blockRecord(0x0100, 0) + blockRecord(5, 2) + QByteArray(1, 0);
    EXPECT_EQ(DecodeExpansionReply(twoOk, LinkTransport::Tcp, {}).reports, (Reports{ADValueReport{1, 256, 0, 6.882}}));
    for (const char* cut : {"16", "1601"})
        EXPECT_TRUE(tcp(cut).reports.empty()) << cut;

    // List announcing 4 values with 2.5 present.
    EXPECT_EQ(tcp("18040400004000").reports,
              (Reports{ADValueReport{1, 1024, 6.6, 27.5}, ADValueReport{2, 64, 0.412, 1.719}}));
    EXPECT_TRUE(tcp("18").reports.empty());
}

TEST(ExpansionReport, AnalogueListScalesEveryValue)
{
    EXPECT_EQ(tcp("01").reports, Reports{});
    // Code 18 is a count byte, then big-endian 16-bit values; 0400 = 1024 gives 6.6 V, i.e. 1024 x
    // 0.0064453125, and 27.5 for the current.
    EXPECT_EQ(tcp("18010400").reports, (Reports{ADValueReport{1, 1024, 6.6, 27.5}}));
    EXPECT_TRUE(udp("18010400").reports.empty());
}

TEST(ExpansionReport, PowerDownAndPortSwitchResults)
{
    // Code 20 reports its status byte, or 0 when the byte is absent; F0 reports 0 and F1 reports
    // -1, whatever follows.
    EXPECT_EQ(tcp("2003").reports, (Reports{PowerDownReport{3}}));
    EXPECT_EQ(udp("20").reports, (Reports{PowerDownReport{0}}));
    EXPECT_EQ(tcp("F0").reports, (Reports{PortSwitchReport{0}}));
    EXPECT_EQ(udp("F1AA").reports, (Reports{PortSwitchReport{-1}}));
    // Unknown codes and the empty reply still count as report replies, and their whole bytes, code
    // included, are passed on as reportedPayload.
    for (const char* other : {"", "19", "5A41", "E000"}) {
        const ExpansionDecoding d = tcp(other);
        EXPECT_TRUE(d.reports.empty()) << other;
        EXPECT_TRUE(d.reportReply) << other;
        EXPECT_EQ(d.reportedPayload, QByteArray::fromHex(other));
    }
}

TEST(ExpansionReport, RoundingToThousandthsGoesToEvenOnExactHalves)
{
    // Ties go to the even last digit: 3.4375 rounds up to 3.438 because 8 is even, 0.0005 goes
    // down to 0.000 and 0.0015 up to 0.002.
    EXPECT_EQ(RoundHalfEvenToThousandths(3.4375), 3.438);       // 128 x 0.02685546875
    EXPECT_EQ(RoundHalfEvenToThousandths(64 * 0.00322265625 * 2), 0.412); // 0.4125, not exact in binary
    EXPECT_EQ(RoundHalfEvenToThousandths(0.0005), 0.0);
    EXPECT_EQ(RoundHalfEvenToThousandths(0.0015), 0.002);
    EXPECT_EQ(RoundHalfEvenToThousandths(6.88172043), 6.882);
    EXPECT_EQ(RoundHalfEvenToThousandths(1.0004999), 1.0);
    EXPECT_EQ(RoundHalfEvenToThousandths(1.0005001), 1.001);
}
