#include "platform/codec/Hex.h"

namespace {

constexpr char UpperHexDigits[] = "0123456789ABCDEF";

// The digit value of one character of hex text; see HexToInt. Works on the
// character code so that any text (not only ASCII) has a defined digit.
std::uint32_t digitOf(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        c = c - U'a' + U'A';
    if (c == U' ')
        return 0;
    if (c >= U'0' && c <= U'9')
        return c - U'0';
    // Unsigned on purpose: a character below 'A' gives a "negative" digit
    // that wraps, which is exactly what adding a negative number does.
    return std::uint32_t(c) - std::uint32_t(U'A') + 10u;
}

template <typename Text>
QByteArray hexPairsOver(Text text)
{
    const qsizetype pairs = text.size() / 2;
    QByteArray bytes(pairs, Qt::Uninitialized);
    for (qsizetype k = 0; k < pairs; ++k)
        bytes[k] = char(std::uint8_t(HexToInt(text.sliced(2 * k, 2))));
    return bytes;
}

} // namespace

QString ByteToHex(std::uint8_t value)
{
    const QChar digits[2] = {QLatin1Char(UpperHexDigits[value >> 4]), QLatin1Char(UpperHexDigits[value & 0x0F])};
    return QString(digits, 2);
}

QString BytesToHex(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size() * 2);
    for (char b : bytes) {
        const auto value = std::uint8_t(b);
        text.append(QLatin1Char(UpperHexDigits[value >> 4]));
        text.append(QLatin1Char(UpperHexDigits[value & 0x0F]));
    }
    return text;
}

int HexToInt(QStringView text)
{
    std::uint32_t value = 0;
    for (QChar c : text)
        value = value * 16u + digitOf(char32_t(c.unicode()));
    return int(value);
}

int HexToInt(QByteArrayView text)
{
    std::uint32_t value = 0;
    for (char c : text)
        value = value * 16u + digitOf(char32_t(std::uint8_t(c)));
    return int(value);
}

QByteArray HexPairsToBytes(QStringView text)
{
    return hexPairsOver(text);
}

QByteArray HexPairsToBytes(QByteArrayView text)
{
    return hexPairsOver(text);
}
