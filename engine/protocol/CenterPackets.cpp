/*
 * Builds the center's packets to a DTU and reads the header of a reply back. Every packet except
 * the data packets begins with a type byte and the ID padded to LinkLayout::IdLength. Replies then
 * add a status byte, pings and remote packets add a padded password (remote packets also a
 * payload), and the TCP login reply adds two big-endian counters. Data packets are the type byte
 * followed by raw bytes, and long payloads are split into chunks.
 */
#include "engine/protocol/CenterPackets.h"

#include "engine/protocol/ByteFields.h"

#include <algorithm>

namespace {

// The fixed ID width puts every field that follows at a fixed offset.
QByteArray typeAndId(quint8 type, QByteArrayView id)
{
    QByteArray packet;
    packet.append(char(type));
    AppendPadded(packet, id, LinkLayout::IdLength);
    return packet;
}

QByteArray reply(quint8 type, QByteArrayView id, LinkReplyStatus status)
{
    QByteArray packet = typeAndId(type, id);
    packet.append(char(status));
    return packet;
}

} // namespace

QByteArray BuildTcpLoginAccepted(QByteArrayView id, quint32 queueSentCount, quint32 readCount)
{
    QByteArray packet = reply(ptLogin, id, lsAccepted);
    AppendU32BE(packet, queueSentCount);
    AppendU32BE(packet, readCount);
    return packet;
}

QByteArray BuildUdpLoginAccepted(QByteArrayView id)
{
    return reply(ptLogin, id, lsAccepted);
}

QByteArray BuildLoginRefused(QByteArrayView id)
{
    return reply(ptLogin, id, lsRefused);
}

QByteArray BuildHeartbeatAccepted(QByteArrayView id)
{
    return reply(ptHeartbeat, id, lsAccepted);
}

QByteArray BuildReloginRequest(QByteArrayView id)
{
    return reply(ptHeartbeat, id, lsRelogin);
}

QByteArray AnonymousDtuId()
{
    return QByteArray(LinkLayout::IdLength, '\0');
}

QByteArray BuildAnonymousReloginRequest()
{
    return BuildReloginRequest(AnonymousDtuId());
}

QByteArray BuildLogoutAccepted(QByteArrayView id)
{
    return reply(ptLogout, id, lsAccepted);
}

QByteArray BuildPing(QByteArrayView id, QByteArrayView password)
{
    QByteArray packet = typeAndId(ptPing, id);
    AppendPadded(packet, password, LinkLayout::PasswordLength);
    return packet;
}

QByteArray BuildRemotePacket(RemoteType type, QByteArrayView id, QByteArrayView password, QByteArrayView payload)
{
    QByteArray packet = typeAndId(type, id);
    AppendPadded(packet, password, LinkLayout::PasswordLength);
    packet.append(payload);
    return packet;
}

QByteArray BuildDataPacket(LinkPacketType type, QByteArrayView data)
{
    // Q_ASSERT checks the type only in debug builds.
    Q_ASSERT(IsPlainDataPacketType(type));
    QByteArray packet;
    packet.reserve(1 + data.size());
    packet.append(char(type));
    packet.append(data);
    return packet;
}

QList<QByteArray> BuildDataChunks(LinkPacketType type, QByteArrayView payload)
{
    QList<QByteArray> chunks;
    qsizetype offset = 0;
    do {
        // Example: 2500 bytes give chunks of 1080, 1080 and 340 data bytes, each behind its own
        // type byte.
        const qsizetype size = std::min(LinkLayout::MaxDataChunkLength, payload.size() - offset);
        chunks.append(BuildDataPacket(type, payload.sliced(offset, size)));
        offset += size;
    } while (offset < payload.size());
    return chunks;
}

std::optional<CenterReply> ParseCenterReply(QByteArrayView packet)
{
    // This single length check guards all three reads below, so the type, ID and status offsets
    // must lie within ReplyLength.
    if (packet.size() < LinkLayout::ReplyLength)
        return std::nullopt;
    // toByteArray copies the ID, so the reply stays valid after the packet's buffer is gone; the
    // zero padding is kept.
    return CenterReply{quint8(packet[LinkLayout::TypeOffset]),
                       packet.sliced(LinkLayout::IdOffset, LinkLayout::IdLength).toByteArray(),
                       quint8(packet[LinkLayout::ReplyStatusOffset])};
}
