#pragma once
#include "engine/protocol/LinkProtocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>

// What the virtual DTU puts on the wire, built from the texts of its
// window. The layouts themselves come from the link protocol library; this
// file only turns the operator's texts into its inputs.
namespace vdtu {

// A text that should have been a decimal number; the action that needed it
// ends with this error shown to the operator.
struct ConversionError {
    QString text;
    QString message() const;
};

// The text as a decimal integer (optional sign, surrounding blanks
// allowed); throws ConversionError otherwise.
int StrToInt(const QString& text);

// Dotted address text split at its first three dots, each part one byte
// (the low 8 bits of its value). Throws ConversionError.
std::array<quint8, 4> IpTextToBytes(const QString& text);

// Port text as 16 bits, high byte first. Throws ConversionError.
std::array<quint8, 2> PortToBytes(const QString& text);

enum class DtuTransport { None, Tcp, Udp };
// Exactly "TCP" or "UDP"; any other text selects nothing.
DtuTransport TransportFromText(const QString& text);

// Operator text as the DTU's 8-bit bytes (code page 936).
QByteArray TextToBytes(const QString& text);
// Bytes shown in a log line.
QString BytesToLogText(QByteArrayView bytes);

struct DtuLoginTexts {
    QString id;
    QString password;
    QString ownAddress;
    QString ownPort;
    QString phone;
};
// The 37-byte login: ID and password padded with 0x00 to their widths,
// own address and port, phone padded to 16 bytes. Throws ConversionError.
QByteArray BuildDtuLogin(const DtuLoginTexts& texts);

// The data of the send memo: pairs of hex digits (an odd last digit is
// dropped) or the text itself with the memo's line breaks as CR LF.
QByteArray DataFromMemoText(const QString& text, bool hex);

// A data packet of type 'Z' or '[': over UDP the DTU ID (padded to 8)
// follows the type byte, over TCP the data follows it directly.
QByteArray BuildDtuDataPacket(LinkPacketType type, QByteArrayView id, QByteArrayView data, DtuTransport transport);

// The most data one 'Z' packet may carry for the center to accept it over
// TCP; serial data is cut to this size on both transports.
inline constexpr qsizetype MaxRelayChunk = MaxTcpPacketLength - 1;

} // namespace vdtu
