#pragma once
#include <QtGlobal>

// The DTU link protocol's vocabulary: packet types, remote types, reply
// status bytes and the byte layout shared by the center and the DTUs.
// A link packet is one type byte followed by a body; integers are
// big-endian; the DTU ID and password are raw bytes taken as sent.

// First byte of every link packet.
enum LinkPacketType : quint8 {
    ptLogin = 0x01,           // login / login reply
    ptHeartbeat = 0x02,       // heartbeat / heartbeat reply and re-login request
    ptLogout = 0x03,          // logout / logout reply
    ptAlarm = 0x04,           // alarm code (DTU to center only)
    ptPing = 0x05,            // ping (center) / ping reply (DTU)
    ptRemoteData = 0x06,      // passed to the host as remote type 6 (TCP only)
    ptRemoteConfig = 0x10,    // remote request / reply of remote type 16
    ptRemoteUpgrade = 0x11,   // remote type 17
    ptRemoteExpansion = 0x20, // remote type 32
    ptSeqData = 0x50,         // 'P': first-port data with a sequence number
    ptData = 0x5A,            // 'Z': first serial port
    ptData2 = 0x5B,           // '[': second serial port
    ptData3 = 0x5C,           // '\': third data channel
    ptProbe = 0xF0,           // reachability probe between centers
};

// The remote packet types read as numbers.
enum RemoteType : quint8 {
    rtConfig = ptRemoteConfig,
    rtUpgrade = ptRemoteUpgrade,
    rtExpansion = ptRemoteExpansion,
};

// The byte after the ID in the center's login, heartbeat and logout replies.
enum LinkReplyStatus : quint8 {
    lsRefused = 0x00,  // login: wrong password
    lsAccepted = 0x01, // login, heartbeat, logout accepted
    lsRelogin = 0x02,  // heartbeat reply: log in again
};

// The byte after ptProbe.
enum ProbeCode : quint8 {
    pcAsk = 0x00,
    pcAnswer = 0x01,
};

constexpr bool IsRemotePacketType(quint8 type)
{
    return type == ptRemoteConfig || type == ptRemoteUpgrade || type == ptRemoteExpansion;
}

// 'Z', '[' and '\': [type][data] (UDP: [type][ID][data]).
constexpr bool IsPlainDataPacketType(quint8 type)
{
    return type == ptData || type == ptData2 || type == ptData3;
}

// The four upstream data types, 'P' included.
constexpr bool IsDataPacketType(quint8 type)
{
    return type == ptSeqData || IsPlainDataPacketType(type);
}

// Largest packet (type byte and body) the center accepts over TCP: a 'P'
// packet with 1080 data bytes.
inline constexpr qsizetype MaxTcpPacketLength = 1085;

namespace LinkLayout {

inline constexpr qsizetype TypeOffset = 0;
inline constexpr qsizetype IdOffset = 1;
inline constexpr qsizetype IdLength = 8;
inline constexpr qsizetype AfterIdOffset = IdOffset + IdLength;          // 9
inline constexpr qsizetype PasswordOffset = AfterIdOffset;               // 9
inline constexpr qsizetype PasswordLength = 6;
inline constexpr qsizetype AfterPasswordOffset = PasswordOffset + PasswordLength; // 15

// [type][ID][status]
inline constexpr qsizetype ReplyStatusOffset = AfterIdOffset;
inline constexpr qsizetype ReplyLength = ReplyStatusOffset + 1;          // 10
// TCP login accepted: ... [status][QueueSentCount 4][ReadCount 4]
inline constexpr qsizetype LoginReplyCountsOffset = ReplyLength;
inline constexpr qsizetype TcpLoginReplyLength = LoginReplyCountsOffset + 8; // 18

// Heartbeat: [02][ID][temperature 8, optional]
inline constexpr qsizetype TemperatureOffset = AfterIdOffset;
inline constexpr qsizetype TemperatureLength = 8;

// Alarm: [04][ID][code], exactly this long.
inline constexpr qsizetype AlarmCodeOffset = AfterIdOffset;
inline constexpr qsizetype AlarmLength = AlarmCodeOffset + 1;            // 10

// Ping and remote packets: [type][ID][password][payload]
inline constexpr qsizetype PingLength = AfterPasswordOffset;             // 15
inline constexpr qsizetype RemotePayloadOffset = AfterPasswordOffset;    // 15

// 'P': [50][sequence 4][data] over TCP, [50][ID][sequence 4][data] over UDP.
inline constexpr qsizetype SequenceLength = 4;

// Largest data chunk behind the type byte of a downstream data packet.
inline constexpr qsizetype MaxDataChunkLength = 1080;

} // namespace LinkLayout
