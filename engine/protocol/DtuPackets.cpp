/*
 * Builds and parses the link packets a DTU sends to the center. Most builders start from
 * typeAndId, which writes a type byte and an 8-byte padded ID, and then append the body. The
 * parsers take each field at its LinkLayout offset and stop at the packet's end. The TCP and UDP
 * data parsers share readData and differ only in where the data begins: on TCP right after the
 * type byte, on UDP after the ID.
 */
#include "engine/protocol/DtuPackets.h"

#include "engine/protocol/ByteFields.h"

namespace {

// Every builder except BuildTcpSeqData starts here, so the ID is always padded to 8 bytes and the
// body always starts at offset 9.
QByteArray typeAndId(quint8 type, QByteArrayView id)
{
    QByteArray packet;
    packet.append(char(type));
    AppendPadded(packet, id, LinkLayout::IdLength);
    return packet;
}

// A packet with no first byte reads as type 0, which no LinkPacketType uses.
quint8 typeOf(QByteArrayView packet)
{
    return ReadU8(packet, LinkLayout::TypeOffset).value_or(0);
}

// The data behind the header at `dataOffset`; for 'P' a sequence number
// sits first and must be whole, or the payload is empty.
void readData(DataFields& fields, QByteArrayView packet, qsizetype dataOffset)
{
    if (fields.type == ptSeqData) {
        fields.sequence = ReadU32BE(packet, dataOffset);
        if (!fields.sequence)
            return;
        // The payload starts 4 bytes further on: at byte 5 on TCP (1 + 4) and at byte 13 on UDP (9
        // + 4).
        dataOffset += LinkLayout::SequenceLength;
    }
    fields.payload = BytesFrom(packet, dataOffset).toByteArray();
}

} // namespace

QByteArray BuildHeartbeat(QByteArrayView id, std::optional<QByteArrayView> temperature)
{
    QByteArray packet = typeAndId(ptHeartbeat, id);
    // Without a temperature the heartbeat is exactly 9 bytes; with one it is always 17, whatever
    // length the temperature text had.
    if (temperature)
        AppendPadded(packet, *temperature, LinkLayout::TemperatureLength);
    return packet;
}

QByteArray BuildLogout(QByteArrayView id)
{
    return typeAndId(ptLogout, id);
}

QByteArray BuildAlarm(QByteArrayView id, quint8 code)
{
    QByteArray packet = typeAndId(ptAlarm, id);
    // The result is 10 bytes, exactly AlarmLength, which is the only size ParseAlarm accepts.
    packet.append(char(code));
    return packet;
}

QByteArray BuildPingReply(QByteArrayView id)
{
    return typeAndId(ptPing, id);
}

QByteArray BuildRemoteDataPacket(QByteArrayView id, QByteArrayView data)
{
    QByteArray packet = typeAndId(ptRemoteData, id);
    packet.append(data);
    return packet;
}

QByteArray BuildTcpSeqData(quint32 sequence, QByteArrayView data)
{
    QByteArray packet;
    packet.append(char(ptSeqData));
    // This packet has no ID, so the sequence sits at bytes 1-4 and the data starts at byte 5.
    AppendU32BE(packet, sequence);
    packet.append(data);
    return packet;
}

QByteArray BuildUdpData(LinkPacketType type, QByteArrayView id, QByteArrayView data)
{
    // The check runs only in debug builds; in a release build any type passes through as the first
    // byte.
    Q_ASSERT(IsPlainDataPacketType(type));
    QByteArray packet = typeAndId(type, id);
    packet.append(data);
    return packet;
}

QByteArray BuildUdpSeqData(QByteArrayView id, quint32 sequence, QByteArrayView data)
{
    QByteArray packet = typeAndId(ptSeqData, id);
    AppendU32BE(packet, sequence);
    packet.append(data);
    return packet;
}

QByteArray PacketId(QByteArrayView packet)
{
    // A packet shorter than 9 bytes gives a shorter ID, e.g. a 5-byte packet gives 4 ID bytes.
    return FieldAsFarAsPresent(packet, LinkLayout::IdOffset, LinkLayout::IdLength).toByteArray();
}

HeartbeatFields ParseHeartbeat(QByteArrayView packet)
{
    HeartbeatFields fields;
    fields.id = PacketId(packet);
    const QByteArrayView temperature =
        FieldAsFarAsPresent(packet, LinkLayout::TemperatureOffset, LinkLayout::TemperatureLength);
    // A partial temperature of 1 to 7 bytes leaves the field absent rather than short; a 20-byte
    // packet still yields only bytes 9-16.
    if (temperature.size() == LinkLayout::TemperatureLength)
        fields.temperature = temperature.toByteArray();
    return fields;
}

std::optional<AlarmFields> ParseAlarm(QByteArrayView packet)
{
    // The exact-size check also keeps the read of byte 9 below in range.
    if (packet.size() != LinkLayout::AlarmLength)
        return std::nullopt;
    return AlarmFields{PacketId(packet), quint8(packet[LinkLayout::AlarmCodeOffset])};
}

RemoteDataFields ParseRemoteData(QByteArrayView packet)
{
    return {PacketId(packet), BytesFrom(packet, LinkLayout::AfterIdOffset).toByteArray()};
}

RemotePacketFields ParseRemotePacket(QByteArrayView packet)
{
    RemotePacketFields fields;
    fields.type = typeOf(packet);
    fields.id = PacketId(packet);
    // The password is bytes 9-14 and the payload is byte 15 on; a short packet gives a short
    // password and an empty payload.
    fields.password =
        FieldAsFarAsPresent(packet, LinkLayout::PasswordOffset, LinkLayout::PasswordLength).toByteArray();
    fields.payload = BytesFrom(packet, LinkLayout::RemotePayloadOffset).toByteArray();
    return fields;
}

DataFields ParseTcpData(QByteArrayView packet)
{
    DataFields fields;
    fields.type = typeOf(packet);
    readData(fields, packet, LinkLayout::TypeOffset + 1);
    return fields;
}

DataFields ParseUdpData(QByteArrayView packet)
{
    DataFields fields;
    fields.type = typeOf(packet);
    fields.id = PacketId(packet);
    readData(fields, packet, LinkLayout::AfterIdOffset);
    return fields;
}
