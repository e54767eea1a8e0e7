#pragma once
#include "engine/protocol/LinkProtocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

// Packets from the center to a DTU, unframed (TcpFraming.h frames them for
// TCP). IDs and passwords are cut to their widths and padded with 0x00.

// [01][ID][01][QueueSentCount 32][ReadCount 32], 18 bytes.
QByteArray BuildTcpLoginAccepted(QByteArrayView id, quint32 queueSentCount, quint32 readCount);
// [01][ID][01], 10 bytes.
QByteArray BuildUdpLoginAccepted(QByteArrayView id);
// [01][ID][00], wrong password, both transports.
QByteArray BuildLoginRefused(QByteArrayView id);
// [02][ID][01]
QByteArray BuildHeartbeatAccepted(QByteArrayView id);
// [02][ID][02]: the center does not hold the DTU as logged in there.
QByteArray BuildReloginRequest(QByteArrayView id);
// [02][00 x8][02]: data the center cannot attribute to a logged-in DTU.
QByteArray BuildAnonymousReloginRequest();
// [03][ID][01]
QByteArray BuildLogoutAccepted(QByteArrayView id);
// [05][ID][password], 15 bytes.
QByteArray BuildPing(QByteArrayView id, QByteArrayView password);

// [type][ID][password][payload]: the center's remote request and the DTU's
// remote reply have the same layout.
QByteArray BuildRemotePacket(RemoteType type, QByteArrayView id, QByteArrayView password, QByteArrayView payload);

// [type][data] for 'Z', '[' and '\': a downstream data chunk, and also the
// DTU's data over a bound TCP connection.
QByteArray BuildDataPacket(LinkPacketType type, QByteArrayView data);

// A downstream payload as ceil(size / 1080) data packets of at most 1080
// data bytes each; an empty payload gives one packet holding only the type.
QList<QByteArray> BuildDataChunks(LinkPacketType type, QByteArrayView payload);

// The eight zero bytes of the anonymous re-login request.
QByteArray AnonymousDtuId();

// A login, heartbeat or logout reply as the DTU reads it: [type][ID][status]
// (further bytes, such as the TCP login counts, are not looked at).
struct CenterReply {
    quint8 type = 0;
    QByteArray id;
    quint8 status = 0;
};
// nullopt when the packet is shorter than [type][ID][status].
std::optional<CenterReply> ParseCenterReply(QByteArrayView packet);
