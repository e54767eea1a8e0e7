// Meter payload decoding and the console's number texts.
#include "console/MeterPayload.h"
#include "console/RealText.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A 33-byte record with the four fields given as hex (8 digits each).
QByteArray record(const char* pressure, const char* temperature, const char* total, const char* flow)
{
    // Layout: 9 zero bytes, pressure at offset 9, temperature at 13, 8 zero bytes, total at 25,
    // flow at 29; 9+4+4+8+4+4 gives 33 bytes, and fromHex of 8 digits gives each field's 4 bytes.
    return QByteArray(9, '\0') + QByteArray::fromHex(pressure) + QByteArray::fromHex(temperature) + QByteArray(8, '\0')
        + QByteArray::fromHex(total) + QByteArray::fromHex(flow);
}

std::string show(const MeterField& f)
{
    // Joins the long and short texts of a present field, or gives absent, so one string comparison
    // checks both texts and presence.
    return f.present ? (f.text + " / " + f.shortText).toStdString() : std::string("absent");
}

} // namespace

TEST(FormatRealTest, GeneralFormatWithFifteenSignificantDigits)
{
    struct Case {
        double value;
        const char* text;
    };
    // The widened floats print their binary digits cut to 15 significant digits; plain notation
    // runs from 0.00001 up to 999999999999999, and outside that an upper-case E with no plus sign
    // or leading zeros is used.
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-2.5, "-2.5"},
        {double(0.123f), "0.123000003397465"},
        {double(12.345f), "12.3450002670288"},
        {27.5, "27.5"},
        {6.882, "6.882"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.4, "999999999999999"},
        {1e15, "1E15"},
        {1234567890123456789.0, "1.23456789012346E18"},
        {0.00001, "0.00001"},
        {0.000012345, "0.000012345"},
        {0.000001, "1E-6"},
        {-1.5e-7, "-1.5E-7"},
        {double(std::numeric_limits<float>::max()), "3.40282346638529E38"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatReal(c.value).toStdString(), c.text) << c.value;
}

TEST(MeterPayloadTest, TheFieldsOfAWholeRecord)
{
    const MeterRecord r = DecodeMeterPayload(record("3DFBE76D", "41C80000", "FFFFFFFE", "00003039"));
    EXPECT_EQ(show(r.pressure), "0.123000003397465 / 0.12300");
    EXPECT_EQ(show(r.temperature), "25 / 25");
    EXPECT_EQ(show(r.meterTotal), "-2 / -2");
    EXPECT_EQ(show(r.flowRate), "12.3450002670288 / 12.345");
    // The summary carries the short texts of pressure, temperature and flow rate; the meter total
    // appears in none of its parts.
    EXPECT_EQ(r.summary, QStringLiteral("压力:0.12300Mpa\r\n  温度:25°C\r\n瞬时流量(立方米/小时)：12.345"));
}

TEST(MeterPayloadTest, FFFieldsAreAbsent)
{
    struct Case {
        QByteArray payload;
        bool pressure, temperature, total, flow;
        QString summary;
    };
    // A field whose four bytes are all FF is absent and its part drops out of the summary: without
    // pressure the summary starts at the line break before the temperature, and with all four
    // absent it is empty.
    const Case cases[] = {
        {record("FFFFFFFF", "41200000", "00000001", "00000001"), false, true, true, true,
         QStringLiteral("\r\n  温度:10°C\r\n瞬时流量(立方米/小时)：0.0010")},
        {record("40000000", "FFFFFFFF", "FFFFFFFF", "FFFFFFFF"), true, false, false, false,
         QStringLiteral("压力:2Mpa")},
        {record("FFFFFFFF", "FFFFFFFF", "FFFFFFFF", "FFFFFFFF"), false, false, false, false, QString()},
        // Three FF bytes and one other are a value.
        {record("FFFFFF00", "FFFFFFFF", "00FFFFFF", "FFFFFFFF"), true, false, true, false,
         QStringLiteral("压力:NANMpa")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.toHex().toStdString());
        const MeterRecord r = DecodeMeterPayload(c.payload);
        EXPECT_EQ(r.pressure.present, c.pressure);
        EXPECT_EQ(r.temperature.present, c.temperature);
        EXPECT_EQ(r.meterTotal.present, c.total);
        EXPECT_EQ(r.flowRate.present, c.flow);
        EXPECT_EQ(r.summary, c.summary);
    }
}

TEST(MeterPayloadTest, ShortPayloadsYieldOnlyTheFieldsWhollyInside)
{
    const QByteArray whole = record("3F800000", "40000000", "00000005", "000003E8");
    // Sizes sit on both sides of each field's end: a field is present only when the payload
    // reaches its last byte, so pressure at 9 to 12 needs 13 bytes and flow at 29 to 32 needs 33;
    // 40 is clipped to the 33-byte record.
    for (qsizetype size : {0, 1, 12, 13, 16, 17, 28, 29, 32, 33, 40}) {
        SCOPED_TRACE(size);
        const MeterRecord r = DecodeMeterPayload(QByteArrayView(whole.constData(), std::min(size, whole.size())));
        EXPECT_EQ(r.pressure.present, size >= 13);
        EXPECT_EQ(r.temperature.present, size >= 17);
        EXPECT_EQ(r.meterTotal.present, size >= 29);
        EXPECT_EQ(r.flowRate.present, size >= 33);
    }
    const MeterRecord r = DecodeMeterPayload(whole);
    EXPECT_EQ(show(r.flowRate), "1 / 1");
    EXPECT_EQ(show(r.meterTotal), "5 / 5");
}

TEST(MeterPayloadTest, FlowRatesAreHeldInSinglePrecision)
{
    struct Case {
        const char* word;
        const char* text;
    };
    // Each word goes into the flow field with every other field FF, so only the flow rate decodes;
    // the digits past 12.345 show single-precision rounding kept in the text.
    const Case cases[] = {
        {"00003039", "12.3450002670288"},
        {"FFFFCFC7", "-12.3450002670288"},
        {"00000000", "0"},
        {"7FFFFFFF", "2147483.75"},
        {"80000000", "-2147483.75"},
    };
    for (const Case& c : cases) {
        const MeterRecord r = DecodeMeterPayload(record("FFFFFFFF", "FFFFFFFF", "FFFFFFFF", c.word));
        EXPECT_EQ(r.flowRate.text.toStdString(), c.text) << c.word;
    }
}
