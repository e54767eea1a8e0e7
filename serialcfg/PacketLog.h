#pragma once
#include <QByteArrayView>
#include <QString>

// How much of a packet sent raw (a file's packet, the transparent page's
// data) the tool's displays show: a packet may be 99 999 bytes, and three
// displays log each one. Pure.
namespace PacketLog {

// Bytes of one packet the displays show.
inline constexpr qsizetype HeadBytes = 256;

// The packet's first HeadBytes bytes (all of a shorter one).
QByteArrayView Head(QByteArrayView packet);
// What follows a cut head: "...(共N字节)" with the packet's whole length;
// empty for a packet shown whole.
QString CutMark(qsizetype packetSize);

} // namespace PacketLog
