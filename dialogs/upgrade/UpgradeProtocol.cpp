/*
 * Encodes the two download protocols' requests and decodes their replies, each generation in its
 * own namespace over shared helpers. BlockBody lays out a block request's body the same way for
 * both, AckOf turns a status byte into a result code, and Version prefixes CP936-decoded text.
 * Nothing keeps state, so any thread may build frames and judge replies.
 */
#include "dialogs/upgrade/UpgradeProtocol.h"

#include "dialogs/upgrade/FirmwareImage.h"
#include "platform/codec/Cp936.h"

#include <algorithm>

namespace {

constexpr quint8 kAccepted = 0xF0;
constexpr quint8 kRefused = 0xF1;

// Body: the command byte, the address as three bytes high first (bits above 23 dropped, so
// 0x012345 gives 01 23 45), FirmwareImage::BlockSize as two bytes whatever the data's length, then
// the data.
QByteArray BlockBody(quint8 command, quint32 address, QByteArrayView block)
{
    QByteArray body;
    body.reserve(6 + block.size());
    body.append(char(command));
    body.append(char((address >> 16) & 0xFF)).append(char((address >> 8) & 0xFF)).append(char(address & 0xFF));
    body.append(char((FirmwareImage::BlockSize >> 8) & 0xFF)).append(char(FirmwareImage::BlockSize & 0xFF));
    body.append(block.data(), block.size());
    return body;
}

int AckOf(quint8 b)
{
    if (b == kAccepted)
        return 0;
    if (b == kRefused)
        return -1;
    return -3;
}

QString NoReplyText()
{
    return QStringLiteral("错误:设备无应答");
}

QString Version(QByteArrayView text)
{
    return QStringLiteral("版本号：") + Cp936::toUnicode(text);
}

} // namespace

namespace UpgradeProtoA {

QByteArray BuildFrame(QByteArrayView bytes)
{
    return QByteArray(1, char(Command)) + QByteArray(bytes.data(), bytes.size());
}

QByteArray DownloadRequest(quint8 loadRegion)
{
    QByteArray bytes;
    bytes.append(char(0x01)).append(char(loadRegion));
    return BuildFrame(bytes);
}

QByteArray Block(quint32 address, QByteArrayView block)
{
    return BuildFrame(BlockBody(0x02, address, block));
}

QByteArray SwitchProgram()
{
    return BuildFrame(QByteArray(1, char(0x04)));
}

// Unlike the other requests of this generation, the version query goes without the 0x2F command
// byte.
QByteArray VersionQuery()
{
    return QByteArray(1, char(0x0D));
}

int EvaluateAck(QByteArrayView reply)
{
    return reply.size() == 1 ? AckOf(quint8(reply[0])) : -2;
}

QString VersionText(QByteArrayView reply)
{
    if (reply.isEmpty())
        return NoReplyText();
    if (quint8(reply[0]) == 0x81)
        return QStringLiteral("错误:设备返回$81");
    // Byte 0 caps the text only as far as bytes came: 05 41 42 claims 5 but shows the 2 bytes
    // after it.
    const qsizetype claimed = quint8(reply[0]);
    return Version(reply.sliced(1, std::min(claimed, reply.size() - 1)));
}

bool IsVersionReply(QByteArrayView reply)
{
    // The length must match exactly: 02 41 42 qualifies, while 02 41 and 02 41 42 43 do not.
    return !reply.isEmpty() && (quint8(reply[0]) == 0x81 || reply.size() == 1 + qsizetype(quint8(reply[0])));
}

} // namespace UpgradeProtoA

namespace UpgradeProtoB {

QByteArray BuildFrame(quint16 commandWord, QByteArrayView bytes)
{
    QByteArray frame;
    frame.reserve(2 + bytes.size());
    frame.append(char(commandWord >> 8)).append(char(commandWord & 0xFF));
    frame.append(bytes.data(), bytes.size());
    return frame;
}

QByteArray DownloadRequest(quint16 commandWord, QByteArrayView requestParam)
{
    return BuildFrame(commandWord, QByteArray(1, char(0x01)) + QByteArray(requestParam.data(), requestParam.size()));
}

QByteArray Block(quint16 commandWord, quint32 offset, QByteArrayView block)
{
    return BuildFrame(commandWord, BlockBody(0x02, offset, block));
}

QByteArray SwitchProgram(quint16 commandWord)
{
    return BuildFrame(commandWord, QByteArray(1, char(0x04)));
}

QByteArray VersionQuery()
{
    return QByteArray::fromHex("E001");
}

int EvaluateAck(QByteArrayView reply)
{
    // Only the second byte is judged; the first is not checked.
    return reply.size() == 2 ? AckOf(quint8(reply[1])) : -2;
}

QString VersionText(QByteArrayView reply)
{
    if (reply.isEmpty())
        return NoReplyText();
    constexpr qsizetype kTextAt = 5;
    // Byte 2 counts three bytes more than the text, and a reply of 2 bytes or fewer claims none.
    // With byte 2 = 7 and 8 bytes received, 4 are claimed but only 3 lie from offset 5, so 3 are
    // shown; a byte 2 under 3 clamps to 0.
    const qsizetype claimed = reply.size() > 2 ? qsizetype(quint8(reply[2])) - 3 : 0;
    const qsizetype available = std::max<qsizetype>(0, reply.size() - kTextAt);
    const qsizetype n = std::clamp<qsizetype>(claimed, 0, available);
    return Version(n > 0 ? reply.sliced(kTextAt, n) : QByteArrayView());
}

bool IsVersionReply(QByteArrayView reply)
{
    return reply.size() >= 2 && quint8(reply[0]) == 0xE0 && quint8(reply[1]) == 0x01;
}

} // namespace UpgradeProtoB
