/*
 * Bounded big-endian field access for the link protocol: each read checks the field against the
 * view's size and returns an empty view or nullopt instead of reading further, and the writers
 * append the most significant byte first.
 */
#include "engine/protocol/ByteFields.h"

#include <algorithm>

QByteArrayView FieldAsFarAsPresent(QByteArrayView bytes, qsizetype offset, qsizetype width)
{
    // Example: with 10 bytes, offset 8 and width 4 give the last 2 bytes, while offset 10 gives an
    // empty view.
    if (offset < 0 || width <= 0 || offset >= bytes.size())
        return {};
    return bytes.sliced(offset, std::min(width, bytes.size() - offset));
}

QByteArrayView BytesFrom(QByteArrayView bytes, qsizetype offset)
{
    if (offset < 0 || offset >= bytes.size())
        return {};
    return bytes.sliced(offset);
}

namespace {

bool fits(QByteArrayView bytes, qsizetype offset, qsizetype width)
{
    // The comparison uses size minus width, so offset plus width cannot overflow; with 3 bytes and
    // width 4, every offset fails.
    return offset >= 0 && offset <= bytes.size() - width;
}

quint8 byteAt(QByteArrayView bytes, qsizetype i)
{
    return quint8(bytes[i]);
}

} // namespace

std::optional<quint8> ReadU8(QByteArrayView bytes, qsizetype offset)
{
    if (!fits(bytes, offset, 1))
        return std::nullopt;
    return byteAt(bytes, offset);
}

std::optional<quint16> ReadU16BE(QByteArrayView bytes, qsizetype offset)
{
    if (!fits(bytes, offset, 2))
        return std::nullopt;
    return quint16((byteAt(bytes, offset) << 8) | byteAt(bytes, offset + 1));
}

std::optional<quint32> ReadU32BE(QByteArrayView bytes, qsizetype offset)
{
    if (!fits(bytes, offset, 4))
        return std::nullopt;
    return (quint32(byteAt(bytes, offset)) << 24) | (quint32(byteAt(bytes, offset + 1)) << 16)
        | (quint32(byteAt(bytes, offset + 2)) << 8) | quint32(byteAt(bytes, offset + 3));
}

void AppendU16BE(QByteArray& out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

void AppendU32BE(QByteArray& out, quint32 value)
{
    AppendU16BE(out, quint16(value >> 16));
    AppendU16BE(out, quint16(value & 0xFFFF));
}

void AppendPadded(QByteArray& out, QByteArrayView value, qsizetype width)
{
    // Example: value "ABC" with width 8 appends ABC and five zero bytes.
    const qsizetype used = std::min(value.size(), width);
    out.append(value.first(used));
    out.append(width - used, '\0');
}
