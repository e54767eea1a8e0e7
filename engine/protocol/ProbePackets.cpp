/*
 * Builds the two-byte probe packets that centers exchange, plus the TCP form with its length
 * prefix, and sorts incoming packets by their first two bytes.
 */
#include "engine/protocol/ProbePackets.h"

#include "engine/protocol/ByteFields.h"
#include "engine/protocol/LinkProtocol.h"

namespace {

constexpr qsizetype ProbeCodeOffset = 1;
// The length field of the TCP probe counts one byte more than it sends.
constexpr quint16 TcpProbeLengthField = 3;

QByteArray probe(ProbeCode code)
{
    QByteArray packet;
    packet.append(char(ptProbe));
    packet.append(char(code));
    return packet;
}

} // namespace

QByteArray BuildProbeRequest()
{
    return probe(pcAsk);
}

QByteArray BuildProbeAnswer()
{
    return probe(pcAnswer);
}

QByteArray TcpProbeBytes()
{
    QByteArray bytes;
    // The prefix reads 00 03 but only F0 00 follows; FirstPacketOfRead takes the 2 bytes present,
    // which pass its two-byte minimum.
    AppendU16BE(bytes, TcpProbeLengthField);
    bytes.append(BuildProbeRequest());
    return bytes;
}

ProbeKind ClassifyProbe(QByteArrayView packet)
{
    // An empty packet yields no byte, which does not compare equal to ptProbe, so it is NotProbe.
    if (ReadU8(packet, LinkLayout::TypeOffset) != quint8(ptProbe))
        return ProbeKind::NotProbe;
    // A lone F0 yields no code, which matches neither pcAsk nor pcAnswer, so it falls through to
    // Other.
    const auto code = ReadU8(packet, ProbeCodeOffset);
    if (code == quint8(pcAsk))
        return ProbeKind::Request;
    if (code == quint8(pcAnswer))
        return ProbeKind::Answer;
    return ProbeKind::Other;
}

bool IsTcpProbeAnswer(QByteArrayView read)
{
    // The comparison is exact: a read holding the answer together with other bytes does not count.
    return read == BuildProbeAnswer();
}
