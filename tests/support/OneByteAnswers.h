#pragma once
// The configuration device's one-byte protocol, built here byte by byte
// (not with the code under test): a read reply is [A0] and its records
// [length 16][id][value], the length counting the id and the value.
#include <QByteArray>
#include <QtGlobal>

namespace quoritest::OneByte {

inline QByteArray Record(quint8 id, const QByteArray& value)
{
    QByteArray r;
    const int length = int(value.size()) + 1;
    r.append(char(length >> 8)).append(char(length & 0xFF)).append(char(id)).append(value);
    return r;
}

} // namespace quoritest::OneByte
