/*
 * Reads and writes the login packet laid out in LoginLayout. ParseLogin takes each field only as
 * far as the packet holds it and substitutes defaults for absent numbers. BuildLoginPacket always
 * assembles all 127 bytes and then cuts them to the requested length. TrimLinkText and DottedIPv4
 * serve the text and address fields.
 */
#include "engine/protocol/LoginPacket.h"

#include "engine/protocol/ByteFields.h"

#include <algorithm>

QByteArray TrimLinkText(QByteArrayView text)
{
    // The byte is taken unsigned, so bytes above 0x7F (GBK lead bytes) are kept; only NUL, the
    // control bytes and space count as padding.
    const auto isPadding = [](char c) { return quint8(c) <= 0x20; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isPadding(text[begin]))
        ++begin;
    while (end > begin && isPadding(text[end - 1]))
        --end;
    // For an all-padding input, begin meets end and the result is empty.
    return text.sliced(begin, end - begin).toByteArray();
}

QString DottedIPv4(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

LoginFields ParseLogin(QByteArrayView packet, LinkTransport transport)
{
    using namespace LoginLayout;
    LoginFields f;
    f.id = FieldAsFarAsPresent(packet, LinkLayout::IdOffset, LinkLayout::IdLength).toByteArray();
    f.password = FieldAsFarAsPresent(packet, LinkLayout::PasswordOffset, LinkLayout::PasswordLength).toByteArray();

    f.localAddr = ReadU32BE(packet, AddressOffset);
    f.localPort = ReadU16BE(packet, PortOffset);
    f.phone = TrimLinkText(FieldAsFarAsPresent(packet, PhoneOffset, PhoneLength));
    // A login cut before byte 39, e.g. the 37 bytes the virtual DTU sends, gets 240 seconds on TCP
    // and 3600 on UDP.
    f.heartbeatInterval = ReadU16BE(packet, HeartbeatOffset)
                              .value_or(transport == LinkTransport::Tcp ? DefaultTcpHeartbeat : DefaultUdpHeartbeat);
    f.identity = TrimLinkText(FieldAsFarAsPresent(packet, IdentityOffset, IdentityLength));
    f.counterA = ReadU32BE(packet, CounterAOffset).value_or(0);
    f.counterB = ReadU32BE(packet, CounterBOffset).value_or(0);
    f.version = TrimLinkText(FieldAsFarAsPresent(packet, VersionOffset, VersionLength));
    // Only TCP reads the extra info; on UDP it stays empty even when the bytes are there.
    if (transport == LinkTransport::Tcp)
        f.extraInfo = FieldAsFarAsPresent(packet, ExtraInfoOffset, ExtraInfoLength).toByteArray();
    return f;
}

QByteArray BuildLoginPacket(const LoginPacketFields& fields, qsizetype length)
{
    using namespace LoginLayout;
    QByteArray packet;
    packet.reserve(FullLength);
    packet.append(char(ptLogin));
    AppendPadded(packet, fields.id, LinkLayout::IdLength);
    AppendPadded(packet, fields.password, LinkLayout::PasswordLength);
    // The octets go in array order, so ownAddress[0] lands at byte 15 and reads back as the
    // highest octet of localAddr.
    for (quint8 octet : fields.ownAddress)
        packet.append(char(octet));
    AppendU16BE(packet, fields.ownPort);
    AppendPadded(packet, fields.phone, PhoneLength);
    AppendU16BE(packet, fields.heartbeatInterval);
    AppendPadded(packet, fields.identity, IdentityLength);
    AppendU32BE(packet, fields.counterA);
    AppendU32BE(packet, fields.counterB);
    AppendPadded(packet, fields.version, VersionLength);
    AppendPadded(packet, fields.extraInfo, ExtraInfoLength);
    // Each field must be written at exactly its width, or the later fields would miss their
    // offsets.
    Q_ASSERT(packet.size() == FullLength);
    // The requested length is clamped: 0 gives 15 bytes, 37 gives the 37 bytes through the phone
    // field, and 500 gives 127.
    packet.truncate(std::clamp(length, MinLength, FullLength));
    return packet;
}
