/*
 * Decodes a meter payload into up to four display fields and a summary text. Each field is read by
 * wordAt as a big-endian 32-bit word at a fixed offset, then reinterpreted as a float or a signed
 * integer, formatted and cut to a short length by field. A word that is missing or all FF leaves
 * its field at its default, not present. The summary is assigned by the pressure, and the
 * temperature and flow rate parts are appended after it, each prefixed by CR LF.
 */
#include "console/MeterPayload.h"
#include "console/RealText.h"

#include <QtEndian>
#include <bit>
#include <cstdint>
#include <optional>

namespace {

constexpr qsizetype kPressureAt = 9;
constexpr qsizetype kTemperatureAt = 13;
constexpr qsizetype kMeterTotalAt = 25;
constexpr qsizetype kFlowRateAt = 29;
constexpr qsizetype kFieldSize = 4;

constexpr qsizetype kPressureShown = 7;
constexpr qsizetype kTemperatureShown = 4;
constexpr qsizetype kFlowRateShown = 6;

const QString kLineBreak = QStringLiteral("\r\n");

// The four bytes at `at` as a big-endian word; none when they are not all
// inside the payload or are all FF (the meter's "no value").
std::optional<uint32_t> wordAt(QByteArrayView payload, qsizetype at)
{
    // The whole word must fit: the flow rate at 29 needs a payload of at least 33 bytes, so a
    // 32-byte payload yields none for it.
    if (payload.size() < at + kFieldSize)
        return std::nullopt;
    const uint32_t word = qFromBigEndian<uint32_t>(payload.data() + at);
    if (word == 0xFFFFFFFFu)
        return std::nullopt;
    return word;
}

MeterField field(const QString& text, qsizetype shown)
{
    // left() returns the whole text when it is shorter than `shown`; "12.345678" with 7 shown
    // gives "12.3456".
    return MeterField{true, text, text.left(shown)};
}

} // namespace

MeterRecord DecodeMeterPayload(QByteArrayView payload)
{
    MeterRecord r;
    if (const auto w = wordAt(payload, kPressureAt)) {
        r.pressure = field(FormatReal(std::bit_cast<float>(*w)), kPressureShown);
        r.summary = QStringLiteral("压力:") + r.pressure.shortText + QStringLiteral("Mpa");
    }
    if (const auto w = wordAt(payload, kTemperatureAt)) {
        r.temperature = field(FormatReal(std::bit_cast<float>(*w)), kTemperatureShown);
        r.summary += kLineBreak + QStringLiteral("  温度:") + r.temperature.shortText + QStringLiteral("°C");
    }
    if (const auto w = wordAt(payload, kMeterTotalAt)) {
        const QString total = QString::number(std::bit_cast<int32_t>(*w));
        r.meterTotal = MeterField{true, total, total};
    }
    if (const auto w = wordAt(payload, kFlowRateAt)) {
        // The raw integer is in thousandths: 12345 is divided in double precision to 12.345 and
        // then narrowed to float.
        const float rate = float(double(std::bit_cast<int32_t>(*w)) / 1000.0);
        r.flowRate = field(FormatReal(rate), kFlowRateShown);
        r.summary += kLineBreak + QStringLiteral("瞬时流量(立方米/小时)：") + r.flowRate.shortText;
    }
    return r;
}
