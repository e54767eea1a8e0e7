#pragma once
#include <QByteArrayView>
#include <QString>

// How much of a run of bytes the tool's displays show in one line: a packet
// sent raw (a file's packet, the transparent page's data) may be 99 999
// bytes, and one look of the port monitor takes whatever came since the
// last (at 115 200 baud about 1 200 bytes, from a line without a rate as
// much as it delivers). Each line shows a head, so that a display of 1000
// lines holds a bounded number of characters. Pure.
namespace PacketLog {

// Bytes the displays show of a packet sent and of one look of the monitor.
inline constexpr qsizetype HeadBytes = 256;
// Bytes the frame log shows of a reply collected by a wait: a frame whole
// (the longest answer to a read, every value at its longest, is about
// 1 250 bytes); only a device that keeps talking is cut.
inline constexpr qsizetype ReplyHeadBytes = 2048;

// The packet's first HeadBytes bytes (all of a shorter one).
QByteArrayView Head(QByteArrayView packet);
// What follows a cut head: "...(共N字节)" with the packet's whole length;
// empty for a packet shown whole.
QString CutMark(qsizetype packetSize);

} // namespace PacketLog
