#pragma once
// The configuration device's two-byte protocol: requests and answers of
// 16-bit command words, built here byte by byte (not with the code under
// test): acknowledgements of two bytes, read replies [E0 00] of records
// [length 16][id 16][value]. Late and unasked replies are the device's own
// (ConfigDevice::Late, ConfigDevice::send).
#include "support/ConfigDevice.h"

#include <QByteArray>
#include <initializer_list>

namespace quoritest::TwoByte {

inline QByteArray Word(int w)
{
    QByteArray out(2, '\0');
    out[0] = char((w >> 8) & 0xFF);
    out[1] = char(w & 0xFF);
    return out;
}

// [first][second]: [00 F0] accepted, [00 F1] refused.
inline ConfigDevice::Answer Ack(quint8 second = 0xF0, quint8 first = 0x00)
{
    return ConfigDevice::Reply(QByteArray(1, char(first)) + char(second));
}

// One record of a read reply; `length` overrides the length field.
inline QByteArray Record(int id, const QByteArray& value, int length = -1)
{
    return Word(length >= 0 ? length : int(value.size()) + 2) + Word(id) + value;
}

// [E0 00] and the records.
inline QByteArray ReadReplyBytes(const QByteArray& records)
{
    return QByteArray::fromHex("E000") + records;
}
inline ConfigDevice::Answer ReadReply(const QByteArray& records)
{
    return ConfigDevice::Reply(ReadReplyBytes(records));
}

// [E0 00] and the ids, two bytes each.
inline QByteArray ReadRequest(std::initializer_list<int> ids)
{
    QByteArray out = QByteArray::fromHex("E000");
    for (int id : ids)
        out += Word(id);
    return out;
}

// A write of `value` to the id: [id][value].
inline QByteArray WriteRequest(int id, const QByteArray& value)
{
    return Word(id) + value;
}

} // namespace quoritest::TwoByte
