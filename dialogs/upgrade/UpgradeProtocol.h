#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The two firmware download protocols, carried as remote frames of type 17
// (the version queries as type 16). Pure and thread safe.

// The one-byte generation: command byte 0x2F, then the request's bytes.
namespace UpgradeProtoA {
inline constexpr quint8 Command = 0x2F;

QByteArray BuildFrame(QByteArrayView bytes);
QByteArray DownloadRequest(quint8 loadRegion);                 // 2F 01 region
QByteArray Block(quint32 address, QByteArrayView block);       // 2F 02 addr(3) 04 00 data
QByteArray SwitchProgram();                                    // 2F 04
QByteArray VersionQuery();                                     // 0D
// One byte: F0 → 0, F1 → -1, another byte → -3; anything else → -2.
int EvaluateAck(QByteArrayView reply);
// "错误:设备无应答", "错误:设备返回$81" or "版本号：" and the text, read only
// as far as the reply goes.
QString VersionText(QByteArrayView reply);
// Whether a piece on the configuration channel is a version reply whole:
// the error byte 81 first, or exactly as many text bytes as its first byte
// says. Anything else (the rest of another reply among it) shows no text.
bool IsVersionReply(QByteArrayView reply);
} // namespace UpgradeProtoA

// The ARM generation: a 16-bit command word, high byte first, then the
// request's bytes.
namespace UpgradeProtoB {
inline constexpr quint16 DefaultCommandWord = 0xE002;
inline constexpr quint16 AddressedCommandWord = 0x002E; // after a start address was set
// The command word and the request's own command byte, before its bytes.
inline constexpr qsizetype RequestHeadSize = 3;

QByteArray BuildFrame(quint16 commandWord, QByteArrayView bytes);
QByteArray DownloadRequest(quint16 commandWord, QByteArrayView requestParam); // word 01 param
QByteArray Block(quint16 commandWord, quint32 offset, QByteArrayView block);  // word 02 off(3) 04 00 data
QByteArray SwitchProgram(quint16 commandWord);                                // word 04
QByteArray VersionQuery();                                                    // E0 01
// Two bytes: the second F0 → 0, F1 → -1, another → -3; anything else → -2.
int EvaluateAck(QByteArrayView reply);
// "错误:设备无应答", or "版本号：" and the reply's bytes from offset 5, as
// many as its byte 2 minus 3 and no more than came.
QString VersionText(QByteArrayView reply);
// Whether a piece on the configuration channel is a version reply: it
// begins with the query's own command word E0 01.
bool IsVersionReply(QByteArrayView reply);
} // namespace UpgradeProtoB
