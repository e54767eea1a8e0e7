#pragma once
#include "engine/protocol/LinkProtocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// Packets from a DTU to the center (other than the login, LoginPacket.h):
// builders for the virtual DTU and the tests, parsers for the center's
// handlers. IDs and passwords are cut to their widths and padded with 0x00
// by the builders. The parsers never read past the packet: a field the
// packet does not hold is empty or absent (an ID cut short stays short and
// then fails the look-up).

// [02][ID], with temperature: [02][ID][8 bytes] (cut or 0x00-padded to 8).
QByteArray BuildHeartbeat(QByteArrayView id, std::optional<QByteArrayView> temperature = std::nullopt);
// [03][ID]
QByteArray BuildLogout(QByteArrayView id);
// [04][ID][code]
QByteArray BuildAlarm(QByteArrayView id, quint8 code);
// [05][ID]
QByteArray BuildPingReply(QByteArrayView id);
// [06][ID][data] (TCP only)
QByteArray BuildRemoteDataPacket(QByteArrayView id, QByteArrayView data);
// The remote reply is BuildRemotePacket and the TCP 'Z', '[', '\' data is
// BuildDataPacket (CenterPackets.h): the layouts are the same both ways.
// [50][sequence 32][data] over a bound TCP connection.
QByteArray BuildTcpSeqData(quint32 sequence, QByteArrayView data);
// [type][ID][data] over UDP, type 'Z', '[' or '\'.
QByteArray BuildUdpData(LinkPacketType type, QByteArrayView id, QByteArrayView data);
// [50][ID][sequence 32][data] over UDP.
QByteArray BuildUdpSeqData(QByteArrayView id, quint32 sequence, QByteArrayView data);

// Bytes 1-8 as far as present: the ID of a heartbeat, logout, ping reply,
// type 0x06 or remote packet (further bytes are not looked at).
QByteArray PacketId(QByteArrayView packet);

struct HeartbeatFields {
    QByteArray id;
    // Exactly the 8 bytes after the ID, only when all 8 are present; bytes
    // beyond them are ignored.
    std::optional<QByteArray> temperature;
};
HeartbeatFields ParseHeartbeat(QByteArrayView packet);

struct AlarmFields {
    QByteArray id;
    quint8 code = 0;
};
// Only a packet of exactly 10 bytes is an alarm; anything else is nullopt.
std::optional<AlarmFields> ParseAlarm(QByteArrayView packet);

// Type 0x06: [06][ID][data], the data possibly empty.
struct RemoteDataFields {
    QByteArray id;
    QByteArray data;
};
RemoteDataFields ParseRemoteData(QByteArrayView packet);

// [type][ID][password][payload], remote request or reply.
struct RemotePacketFields {
    quint8 type = 0;
    QByteArray id;
    QByteArray password;
    QByteArray payload; // possibly empty
};
RemotePacketFields ParseRemotePacket(QByteArrayView packet);

// Upstream data of type 'P', 'Z', '[' or '\'.
struct DataFields {
    quint8 type = 0;
    QByteArray id;                     // UDP only (empty for TCP)
    std::optional<quint32> sequence;   // 'P' only, when all 4 bytes are present
    QByteArray payload;                // empty for a 'P' too short for its sequence number
};
// [type][data] / [50][sequence][data] on a bound TCP connection.
DataFields ParseTcpData(QByteArrayView packet);
// [type][ID][data] / [50][ID][sequence][data] over UDP.
DataFields ParseUdpData(QByteArrayView packet);
