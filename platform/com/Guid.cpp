/*
 * Converts identifiers between their four-field binary form and the braced hexadecimal text form;
 * parsing checks the length and dash positions before reading each field digit by digit.
 */
#include "platform/com/Guid.h"

namespace qcom {

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads `digits` hex digits at `pos`; false when any is not a hex digit.
bool readHex(QStringView text, qsizetype pos, int digits, uint64_t& out)
{
    out = 0;
    for (int i = 0; i < digits; ++i) {
        const int v = hexValue(text[pos + i]);
        if (v < 0)
            return false;
        // Each digit adds four bits, so "1A" gives 0x1 and then 0x1A; eight digits at most fit
        // easily in the 64-bit result.
        out = (out << 4) | uint64_t(v);
    }
    return true;
}

} // namespace

QString GUID::toString() const
{
    QString s = QStringLiteral("{%1-%2-%3-")
                    .arg(Data1, 8, 16, QLatin1Char('0'))
                    .arg(Data2, 4, 16, QLatin1Char('0'))
                    .arg(Data3, 4, 16, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            s += QLatin1Char('-');
        s += QStringLiteral("%1").arg(Data4[i], 2, 16, QLatin1Char('0'));
    }
    s += QLatin1Char('}');
    // Upper-casing the whole string changes only the hex letters; braces and dashes are
    // unaffected.
    return s.toUpper();
}

std::optional<GUID> GUID::parse(QStringView text)
{
    if (text.size() == 38) {
        if (text.front() != u'{' || text.back() != u'}')
            return std::nullopt;
        // Braced input is reduced to its 36 inner characters, so both forms share the checks
        // below.
        text = text.mid(1, 36);
    }
    if (text.size() != 36)
        return std::nullopt;
    if (text[8] != u'-' || text[13] != u'-' || text[18] != u'-' || text[23] != u'-')
        return std::nullopt;

    GUID g;
    uint64_t v = 0;
    if (!readHex(text, 0, 8, v))
        return std::nullopt;
    g.Data1 = uint32_t(v);
    if (!readHex(text, 9, 4, v))
        return std::nullopt;
    g.Data2 = uint16_t(v);
    if (!readHex(text, 14, 4, v))
        return std::nullopt;
    g.Data3 = uint16_t(v);
    // Start of each Data4 byte: two before the dash at 23 and six after it, so the last byte is
    // text[34..35].
    static constexpr int kData4Pos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!readHex(text, kData4Pos[i], 2, v))
            return std::nullopt;
        g.Data4[i] = uint8_t(v);
    }
    return g;
}

} // namespace qcom
