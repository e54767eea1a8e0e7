/*
 * Turns the window's text fields into bytes and packets. Integers are parsed strictly and throw
 * ConversionError, which callers catch and show through message(). Addresses and ports become
 * big-endian bytes, text is encoded as Cp936, and login and data packets are assembled by the
 * engine's builders.
 */
#include "vdtu/VirtualDtuPackets.h"

#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/LoginPacket.h"
#include "platform/codec/Cp936.h"
#include "platform/codec/Hex.h"

namespace vdtu {

QString ConversionError::message() const
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

// Accepts base-10 text only. Text that does not parse or does not fit in an int throws, carrying
// the text for the message.
int StrToInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw ConversionError{text};
    return value;
}

std::array<quint8, 4> IpTextToBytes(const QString& text)
{
    std::array<quint8, 4> bytes{};
    qsizetype start = 0;
    for (int i = 0; i < 3; ++i) {
        const qsizetype dot = text.indexOf(u'.', start);
        const QString part = dot < 0 ? text.mid(start) : text.mid(start, dot - start);
        bytes[size_t(i)] = quint8(StrToInt(part));
        start = dot < 0 ? text.size() : dot + 1;
    }
    bytes[3] = quint8(StrToInt(text.mid(start)));
    return bytes;
}

// The value is split big-endian: 5000 gives 0x13, 0x88.
std::array<quint8, 2> PortToBytes(const QString& text)
{
    const int port = StrToInt(text);
    return {quint8((port >> 8) & 0xFF), quint8(port & 0xFF)};
}

// Only the exact uppercase names match; any other text gives None.
DtuTransport TransportFromText(const QString& text)
{
    if (text == QLatin1String("TCP"))
        return DtuTransport::Tcp;
    if (text == QLatin1String("UDP"))
        return DtuTransport::Udp;
    return DtuTransport::None;
}

QByteArray TextToBytes(const QString& text)
{
    return Cp936::fromUnicode(text);
}

QString BytesToLogText(QByteArrayView bytes)
{
    return Cp936::toUnicode(bytes);
}

QByteArray BuildDtuLogin(const DtuLoginTexts& texts)
{
    LoginPacketFields f;
    f.id = TextToBytes(texts.id);
    f.password = TextToBytes(texts.password);
    f.ownAddress = IpTextToBytes(texts.ownAddress);
    const auto port = PortToBytes(texts.ownPort);
    // The byte pair is rejoined into 16 bits, so 70000 becomes 4464.
    f.ownPort = quint16((port[0] << 8) | port[1]);
    f.phone = TextToBytes(texts.phone);
    return BuildLoginPacket(f, LoginLayout::ThroughPhoneLength);
}

QByteArray DataFromMemoText(const QString& text, bool hex)
{
    if (hex)
        return HexPairsToBytes(QStringView(text));
    // Line breaks become CR LF before encoding, so "a\nb" is sent as a, CR, LF, b.
    QString crlf = text;
    crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return TextToBytes(crlf);
}

QByteArray BuildDtuDataPacket(LinkPacketType type, QByteArrayView id, QByteArrayView data, DtuTransport transport)
{
    // Only the UDP form carries the DTU id.
    if (transport == DtuTransport::Udp)
        return BuildUdpData(type, id, data);
    return BuildDataPacket(type, data);
}

} // namespace vdtu
