/*
 * Decodes the payload of a DTU's remote reply into typed reports, using only the bytes and the
 * transport. DecodeExpansionReply reads the first byte, remaps it by the DTU's version text over
 * TCP only, and hands the payload to one decoder per code. Each decoder appends reports to one
 * ExpansionDecoding in the order the host must see them. Over UDP, DI alarms and analogue reports
 * are never decoded. Scaled analogue values are rounded to thousandths with halves going to even.
 */
#include "engine/ExpansionReport.h"

#include "engine/protocol/ByteFields.h"

#include <cmath>
#include <iterator>

namespace {

// An I/O report is exactly the code byte followed by two big-endian 16-bit fields at offsets 1 and
// 3.
constexpr qsizetype kIoReportLength = 5;

// Analogue block: [16][range][N][N records of 16 bytes][DI states 16 bits]
constexpr qsizetype kBlockRecordsOffset = 3;
constexpr qsizetype kBlockRecordLength = 16;
constexpr int kBlockMaskedRecords = 8; // only the first 8 records have a DI bit

// The type byte sits at offset 2 of each record. Any other value is skipped without a report.
enum AnalogueKind : quint8 { akCurrent = 0, akVoltage = 1, akDigitalInput = 2 };

struct RangeMultipliers {
    double current;
    double voltage;
};
// Indexed by the block's range byte; a range of 3 or more gets zero multipliers.
constexpr RangeMultipliers kBlockRanges[] = {
    {0.02036493972, 2.5 / 1023},
    {0.02688172043, 3.3 / 1023},
    {0.03991528185, 4.9 / 1023},
};

// Analogue list: [18][N][N values of 16 bits]
constexpr qsizetype kListValuesOffset = 2;
// The list has no range byte and always uses these factors. Raw 100 gives a voltage of 0.64453125,
// reported as 0.645, and a current of 2.685546875, reported as 2.686.
constexpr double kListVoltage = 0.00322265625 * 2;
constexpr double kListCurrent = 0.02685546875;

// ecIoOutputs gives OperMode 2 and ecIoInputs gives 1; anything else, which here is ecIoMode0,
// gives 0.
int ioOperMode(quint8 code)
{
    switch (code) {
    case ecIoOutputs: return 2;
    case ecIoInputs: return 1;
    default: return 0;
    }
}

void decodeIo(quint8 code, QByteArrayView p, ExpansionDecoding& out)
{
    // A wrong length yields no report, and the host is not told of the reply, though
    // reportedPayload still holds it.
    if (p.size() != kIoReportLength) {
        out.reportReply = false;
        return;
    }
    // Both reads succeed because offsets 1 to 4 exist once the length is 5.
    out.reports.push_back(IoStateReport{ioOperMode(code), *ReadU16BE(p, 1), *ReadU16BE(p, 3)});
}

void decodeDIAlarms(QByteArrayView p, ExpansionDecoding& out)
{
    // Pairs run from offset 1 up to the first 0xFF after the code, or up to the end. For 06 01 00
    // 02 01 FF the end is 5, giving (1,0) and (2,1). A lone trailing byte is ignored.
    qsizetype end = p.indexOf('\xFF', 1);
    if (end < 0)
        end = p.size();
    for (qsizetype at = 1; at + 2 <= end; at += 2)
        out.reports.push_back(DIAlarmReport{*ReadU8(p, at), *ReadU8(p, at + 1)});
}

void decodeAnalogueBlock(QByteArrayView p, ExpansionDecoding& out)
{
    // A payload shorter than 3 bytes yields no reports.
    const auto range = ReadU8(p, 1);
    const auto count = ReadU8(p, 2);
    if (!range || !count)
        return;
    // A range without multipliers still reports the raw values.
    const RangeMultipliers scale = *range < std::size(kBlockRanges) ? kBlockRanges[*range] : RangeMultipliers{0, 0};
    quint8 inputMask = 0;
    // The loop stops at the first record that does not fit whole. Channels are the record index
    // plus 1.
    for (int i = 0; i < *count; ++i) {
        const qsizetype at = kBlockRecordsOffset + kBlockRecordLength * i;
        if (at + kBlockRecordLength > p.size())
            break;
        const int raw = *ReadU16BE(p, at);
        switch (*ReadU8(p, at + 2)) {
        case akCurrent:
            out.reports.push_back(ADValueReport{i + 1, raw, 0, RoundHalfEvenToThousandths(raw * scale.current)});
            break;
        case akVoltage:
            out.reports.push_back(ADValueReport{i + 1, raw, RoundHalfEvenToThousandths(raw * scale.voltage), 0});
            break;
        case akDigitalInput:
            // Only a DI record among the first 8 sets its bit. DI records at indexes 0 and 2 give
            // a mask of 5.
            if (i < kBlockMaskedRecords)
                inputMask |= quint8(1u << i);
            break;
        default: break;
        }
    }
    // The input states follow the announced records; a block cut short has
    // none to report.
    if (inputMask != 0)
        if (const auto states = ReadU16BE(p, kBlockRecordsOffset + kBlockRecordLength * *count))
            out.reports.push_back(IoStateReport{1, inputMask, *states});
}

void decodeAnalogueList(QByteArrayView p, ExpansionDecoding& out)
{
    const auto count = ReadU8(p, 1);
    if (!count)
        return;
    // The loop stops at the first value that does not fit, so a short list reports only its
    // complete values.
    for (int i = 0; i < *count; ++i) {
        const auto raw = ReadU16BE(p, kListValuesOffset + 2 * i);
        if (!raw)
            break;
        out.reports.push_back(ADValueReport{i + 1, *raw, RoundHalfEvenToThousandths(*raw * kListVoltage),
                                            RoundHalfEvenToThousandths(*raw * kListCurrent)});
    }
}

} // namespace

bool UsesShiftedIoCodes(QByteArrayView version)
{
    // Matches either text anywhere in the version string.
    return version.contains(QByteArrayView("DUZ")) || version.contains(QByteArrayView(" A"));
}

quint8 ExpansionCodeForVersion(quint8 code, QByteArrayView version)
{
    // Only codes 1 to 4 move. With "DUZ" in the version, code 2 becomes 4 (ecIoInputs), while 5
    // and above keep their value.
    if (code >= 1 && code <= 4 && UsesShiftedIoCodes(version))
        return quint8(code + 2);
    return code;
}

double RoundHalfEvenToThousandths(double value)
{
    // 0.0025 scales to 2.5 and goes down to the even 2, giving 0.002. 0.0035 scales to 3.5 and
    // goes up to 4, giving 0.004.
    const double scaled = value * 1000.0;
    const double below = std::floor(scaled);
    // The multipliers carry at most 11 decimals, so a product that is not
    // exactly halfway lies far more than this from it; closer than this is
    // only the binary representation missing the exact half.
    constexpr double kHalfwaySlack = 1e-9;
    double units;
    // std::round would send every half away from zero, so the even neighbour is picked by hand
    // here.
    if (std::fabs(scaled - below - 0.5) < kHalfwaySlack)
        units = std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
    else
        units = std::round(scaled);
    return units / 1000.0;
}

ExpansionDecoding DecodeExpansionReply(QByteArrayView payload, LinkTransport transport, QByteArrayView version)
{
    ExpansionDecoding out;
    // The default is the whole payload. An empty payload returns here with no reports and
    // reportReply still true.
    out.reportedPayload = payload.toByteArray();
    const auto first = ReadU8(payload, 0);
    if (!first)
        return out;
    const bool tcp = transport == LinkTransport::Tcp;
    // The version rule applies only over TCP; over UDP the byte is taken as is.
    const quint8 code = tcp ? ExpansionCodeForVersion(*first, version) : *first;

    switch (code) {
    case ecIoOutputs:
    case ecIoInputs:
    case ecIoMode0: decodeIo(code, payload, out); break;
    case ecDIAlarm:
        if (tcp)
            decodeDIAlarms(payload, out);
        break;
    case ecSecondPort:
        // The code byte is dropped, so the host's payload and the report hold only the second
        // port's data.
        out.reportedPayload = BytesFrom(payload, 1).toByteArray();
        out.reports.push_back(SecondPortReport{out.reportedPayload});
        break;
    case ecAnalogueBlock:
        if (tcp)
            decodeAnalogueBlock(payload, out);
        break;
    case ecAnalogueList:
        if (tcp)
            decodeAnalogueList(payload, out);
        break;
    // The status is byte 1, or 0 if the payload has only the code.
    case ecPowerDown: out.reports.push_back(PowerDownReport{ReadU8(payload, 1).value_or(0)}); break;
    case ecPortSwitchOk: out.reports.push_back(PortSwitchReport{0}); break;
    case ecPortSwitchFailed: out.reports.push_back(PortSwitchReport{-1}); break;
    // An unknown code yields no report, but the reply is still reported with its whole payload.
    default: break;
    }
    return out;
}
