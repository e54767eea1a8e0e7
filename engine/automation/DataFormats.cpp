/*
 * Turns the engine's byte payloads and texts into the host's wide strings and back. Conversions
 * either build a new string, or read and write the host's own string memory byte for byte.
 */
#include "engine/automation/DataFormats.h"

#include "engine/DataCenter.h"

#include "platform/codec/Cp936.h"
#include "platform/codec/Hex.h"

#include <algorithm>
#include <cstring>

using qcom::BSTR;
using qcom::BStr;

namespace DataFormats {

QByteArray textIn(BSTR s)
{
    // Read in place: no copy of the host's string on the way.
    return Cp936::fromUnicode(QStringView(reinterpret_cast<const QChar*>(s), qsizetype(qcom::SysStringLen(s))));
}

// The 32-byte room takes an ID only if it has no more than 32 characters and each is below 0x80.
// The result wraps `room` without copying, so it is valid only while `room` lives and is not
// refilled.
QByteArray lookupId(BSTR s, IdRoom& room)
{
    const uint32_t n = qcom::SysStringLen(s);
    if (n > sizeof room.bytes)
        return textIn(s);
    for (uint32_t i = 0; i < n; ++i) {
        // A non-ASCII character abandons the partly filled room and converts the whole string
        // through code page 936.
        if (s[i] >= 0x80)
            return textIn(s);
        room.bytes[i] = char(s[i]);
    }
    return QByteArray::fromRawData(room.bytes, qsizetype(n));
}

BStr textOut(const QByteArray& bytes)
{
    return BStr(Cp936::toUnicode(bytes));
}

QByteArray rawBytes(BSTR s, int dataLen)
{
    const qsizetype held = qsizetype(qcom::SysStringByteLen(s));
    // The length is clamped to the string's byte length, not its character count. For example,
    // dataLen 10 on a 3-character string (6 bytes) yields 6 bytes, and a negative dataLen yields
    // none.
    const qsizetype n = std::clamp<qsizetype>(dataLen, 0, held);
    if (n == 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(s), n);
}

QByteArray payloadIn(BSTR s, int format, int dataLen)
{
    switch (format) {
    case dfBinary: return rawBytes(s, dataLen);
    case dfText: return Cp936::fromUnicode(qcom::toQString(s));
    case dfHex: return HexPairsToBytes(qcom::toQString(s));
    default: return QByteArray();
    }
}

std::optional<BStr> payloadOut(const QByteArray& bytes, int format)
{
    switch (format) {
    case dfBinary: {
        // n characters hold 2n bytes: the payload fills the first half and
        // the rest stays zero.
        BStr s = BStr::attach(qcom::SysAllocStringLen(nullptr, uint32_t(bytes.size())));
        if (!bytes.isEmpty())
            std::memcpy(s.get(), bytes.constData(), size_t(bytes.size()));
        return s;
    }
    case dfText: return BStr(Cp936::toUnicode(bytes));
    case dfHex: return BStr(BytesToHex(bytes));
    default: return std::nullopt;
    }
}

int writeInPlace(BSTR s, const QByteArray& bytes)
{
    // For example, 10 bytes into a 4-character string (8 bytes) writes 8 and drops the last 2.
    const qsizetype n = std::min<qsizetype>(bytes.size(), qsizetype(qcom::SysStringByteLen(s)));
    if (n > 0)
        std::memcpy(s, bytes.constData(), size_t(n));
    return int(n);
}

void replace(BSTR* target, BStr value)
{
    // The old pointer is freed unconditionally, so it must be null or a string the host owns.
    qcom::SysFreeString(*target);
    *target = value.release();
}

void deliver(BSTR* target, const QByteArray& bytes, int format)
{
    switch (format) {
    // The count of bytes written is ignored, so bytes beyond the string's room are lost.
    case dfBinary: writeInPlace(*target, bytes); break;
    case dfText:
    // payloadOut gives a value for both of these formats, so the dereference always finds a
    // string.
    case dfHex: replace(target, std::move(*payloadOut(bytes, format))); break;
    default: break;
    }
}

} // namespace DataFormats
