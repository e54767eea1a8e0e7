/*
 * Converts parameter values between the text a dialog shows and the bytes a device stores, with
 * multi-byte numbers high byte first. The decimal encoders and EncodeHexBlock return an empty
 * QByteArray for refused text. The optional decoders return nullopt when the value is too short
 * for its field. Decimal text is parsed by ParseDecimalInt and bounded by InRange.
 */
#include "dialogs/framework/ParamCodecs.h"

#include "platform/codec/Cp936.h"
#include "platform/codec/Hex.h"

#include <limits>

namespace {

// The value in [0, limit], else nullopt.
std::optional<int> InRange(QStringView text, int limit)
{
    const std::optional<qint32> v = ParseDecimalInt(text);
    if (!v || *v < 0 || *v > limit)
        return std::nullopt;
    return *v;
}

QByteArray TwoBytes(int value)
{
    QByteArray out(2, '\0');
    out[0] = char((value >> 8) & 0xFF);
    out[1] = char(value & 0xFF);
    return out;
}

QByteArray EncodeWordUpTo(QStringView text, int limit)
{
    const std::optional<int> v = InRange(text, limit);
    return v ? TwoBytes(*v) : QByteArray();
}

quint8 At(QByteArrayView value, qsizetype i)
{
    return quint8(value[i]);
}

} // namespace

std::optional<qint32> ParseDecimalInt(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // Stopping once the value passes INT32_MAX + 1 keeps long runs of digits from overflowing
        // qint64 and still lets -2147483648 through. The text 2147483648 gets past this check and
        // is refused by the one below.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

QByteArray EncodeIPv4(QStringView text)
{
    QByteArray out;
    qsizetype start = 0;
    for (int part = 0; part < 4; ++part) {
        qsizetype end = text.size();
        if (part < 3) {
            end = text.indexOf(u'.', start);
            if (end < 0)
                return {};
        }
        const std::optional<int> v = InRange(text.mid(start, end - start), 255);
        if (!v)
            return {};
        out.append(char(*v));
        start = end + 1;
    }
    return out;
}

QByteArray EncodeWord(QStringView text)
{
    return EncodeWordUpTo(text, 65535);
}

QByteArray EncodeWord6500(QStringView text)
{
    return EncodeWordUpTo(text, 6500);
}

QByteArray EncodeByte(QStringView text)
{
    const std::optional<int> v = InRange(text, 255);
    return v ? QByteArray(1, char(*v)) : QByteArray();
}

QByteArray EncodeEndChar(QStringView text)
{
    // An empty field is sent as FF FF. DecodeEndChar turns any value whose first byte is not 00
    // back into empty text.
    if (text.isEmpty())
        return QByteArray(2, char(0xFF));
    QByteArray out(2, '\0');
    out[1] = char(HexToInt(text) & 0xFF);
    return out;
}

QByteArray EncodeHexByte(QStringView text)
{
    if (text.isEmpty())
        return QByteArray(1, '\0');
    return QByteArray(1, char(HexToInt(text) & 0xFF));
}

QString FormatId4(int paramId)
{
    // The id is zero-padded to four upper-case hex digits, so 0x1A gives "001A".
    return QStringLiteral("%1").arg(uint(paramId), 4, 16, QLatin1Char('0')).toUpper();
}

QByteArray EncodeIntBytes(QStringView text, int width)
{
    if (width < 1 || width > 4)
        return {};
    const std::optional<qint32> v = ParseDecimalInt(text);
    // Widths below 4 refuse values that do not fit: with width 2, 300 gives 01 2C and 65536 is
    // refused. Width 4 takes any non-negative qint32.
    if (!v || *v < 0 || (width < 4 && qint64(*v) >= (qint64(1) << (8 * width))))
        return {};
    QByteArray out(width, '\0');
    for (int i = 0; i < width; ++i)
        out[width - 1 - i] = char((quint32(*v) >> (8 * i)) & 0xFF);
    return out;
}

QByteArray EncodeHexBlock(QStringView text)
{
    // Text shorter than two characters becomes a block with a zero count. Otherwise a count byte
    // goes before the bytes, so at most 255 bytes fit.
    if (text.size() < 2)
        return QByteArray(1, '\0');
    const QByteArray bytes = HexPairsToBytes(text);
    if (bytes.size() > 255)
        return {};
    return char(bytes.size()) + bytes;
}

QString HexString(QByteArrayView bytes)
{
    return BytesToHex(bytes);
}

std::optional<QString> DecodeHexBlock(QByteArrayView value)
{
    if (value.isEmpty())
        return QString();
    const qsizetype count = At(value, 0);
    // A count larger than the bytes after it is refused, and bytes past the count are ignored.
    if (value.size() - 1 < count)
        return std::nullopt;
    return HexString(value.sliced(1, count));
}

std::optional<QString> DecodeIPv4(QByteArrayView value)
{
    if (value.size() < 4)
        return std::nullopt;
    return QStringLiteral("%1.%2.%3.%4").arg(At(value, 0)).arg(At(value, 1)).arg(At(value, 2)).arg(At(value, 3));
}

std::optional<QString> DecodeWord(QByteArrayView value)
{
    if (value.size() < 2)
        return std::nullopt;
    return QString::number(At(value, 0) * 256 + At(value, 1));
}

std::optional<QString> DecodeByte(QByteArrayView value)
{
    if (value.isEmpty())
        return std::nullopt;
    return QString::number(At(value, 0));
}

std::optional<QString> DecodeInt32(QByteArrayView value)
{
    if (value.size() < 4)
        return std::nullopt;
    const quint32 u = quint32(At(value, 0)) << 24 | quint32(At(value, 1)) << 16 | quint32(At(value, 2)) << 8 | At(value, 3);
    // The four bytes are read as a signed value, so FF FF FF FF shows as -1.
    return QString::number(qint32(u));
}

std::optional<QString> DecodeEndChar(QByteArrayView value)
{
    if (value.isEmpty())
        return std::nullopt;
    if (At(value, 0) != 0x00)
        return QString();
    if (value.size() < 2)
        return std::nullopt;
    return ByteToHex(At(value, 1));
}

QString DecodeText(QByteArrayView value)
{
    return Cp936::toUnicode(value);
}

std::optional<QByteArray> EncodeCp936Text(QStringView text)
{
    QByteArray bytes = Cp936::fromUnicode(text);
    // Text whose encoded bytes do not decode back to the same text is refused rather than sent
    // changed.
    if (Cp936::toUnicode(bytes) != text)
        return std::nullopt;
    return bytes;
}
