#pragma once
#include "engine/protocol/LinkProtocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>

// The login packet (ptLogin, DTU to center), the same on TCP and UDP:
// [01][ID 8][password 6] and then optional fields; the packet may end after
// any byte from offset 15 on.
namespace LoginLayout {

inline constexpr qsizetype AddressOffset = LinkLayout::AfterPasswordOffset; // 15
inline constexpr qsizetype AddressLength = 4;
inline constexpr qsizetype PortOffset = 19;
inline constexpr qsizetype PortLength = 2;
inline constexpr qsizetype PhoneOffset = 21;
inline constexpr qsizetype PhoneLength = 16;
inline constexpr qsizetype HeartbeatOffset = 37;
inline constexpr qsizetype HeartbeatLength = 2;
inline constexpr qsizetype IdentityOffset = 39;
inline constexpr qsizetype IdentityLength = 16;
inline constexpr qsizetype CounterAOffset = 55;
inline constexpr qsizetype CounterBOffset = 59;
inline constexpr qsizetype CounterLength = 4;
inline constexpr qsizetype VersionOffset = 63;
inline constexpr qsizetype VersionLength = 32;
inline constexpr qsizetype ExtraInfoOffset = 95;
inline constexpr qsizetype ExtraInfoLength = 32;

inline constexpr qsizetype MinLength = LinkLayout::AfterPasswordOffset; // 15: type, ID, password
inline constexpr qsizetype ThroughPhoneLength = HeartbeatOffset;       // 37: what the virtual DTU sends
inline constexpr qsizetype FullLength = ExtraInfoOffset + ExtraInfoLength; // 127

// Heartbeat interval in seconds when the login does not carry one.
inline constexpr quint16 DefaultTcpHeartbeat = 240;
inline constexpr quint16 DefaultUdpHeartbeat = 3600;

} // namespace LoginLayout

enum class LinkTransport { Tcp, Udp };

// What a login reports, read as far as the packet goes.
struct LoginFields {
    // Bytes 1-8 and 9-14 as sent; shorter only when the packet is shorter
    // than 15 bytes (such a login then fails the look-up or the password
    // comparison).
    QByteArray id;
    QByteArray password;
    std::optional<quint32> localAddr; // first octet highest; only when all 4 bytes are present
    std::optional<quint16> localPort; // only when both bytes are present
    QByteArray phone;                 // trimmed, code page 936
    quint16 heartbeatInterval = 0;    // seconds; the transport's default when absent
    QByteArray identity;              // trimmed
    quint32 counterA = 0;             // 0 unless all 4 bytes are present
    quint32 counterB = 0;
    QByteArray version;               // trimmed
    QByteArray extraInfo;             // raw, as far as present; always empty on UDP
};

LoginFields ParseLogin(QByteArrayView packet, LinkTransport transport);

// An IPv4 address held as a number, first octet highest, in dotted form.
QString DottedIPv4(quint32 address);

// Removes the bytes 0x00 to 0x20 at both ends, as the receiver does with
// the phone, identity and version fields.
QByteArray TrimLinkText(QByteArrayView text);

// What a DTU puts into its login. Every field is cut to its width and
// padded with 0x00.
struct LoginPacketFields {
    QByteArray id;
    QByteArray password;
    std::array<quint8, 4> ownAddress{}; // first octet first
    quint16 ownPort = 0;
    QByteArray phone;
    quint16 heartbeatInterval = 0;
    QByteArray identity;
    quint32 counterA = 0;
    quint32 counterB = 0;
    QByteArray version;
    QByteArray extraInfo;
};

// The first `length` bytes of the full 127-byte login; length is held to
// 15..127 (the virtual DTU sends LoginLayout::ThroughPhoneLength).
QByteArray BuildLoginPacket(const LoginPacketFields& fields, qsizetype length = LoginLayout::FullLength);
