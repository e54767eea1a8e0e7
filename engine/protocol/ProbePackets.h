#pragma once
#include <QByteArray>
#include <QByteArrayView>

// The reachability probe between two centers' service ports.

// [F0][00]: the UDP probe datagram, and the packet a TCP probe carries.
QByteArray BuildProbeRequest();
// [F0][01]: the answer; a UDP datagram, and over TCP the two bytes written
// without a length field.
QByteArray BuildProbeAnswer();
// 00 03 F0 00: what the probing center writes on its TCP connection. The
// length field says 3, one more than follows; a center reads it with
// FirstPacketOfRead as [F0][00].
QByteArray TcpProbeBytes();

enum class ProbeKind {
    NotProbe, // the packet does not begin with ptProbe
    Request,  // [F0][00]
    Answer,   // [F0][01]
    Other,    // [F0] followed by another byte, or nothing: ignored
};
// Looks at the first two bytes only.
ProbeKind ClassifyProbe(QByteArrayView packet);

// The probing side counts a TCP probe as answered when one read delivers
// exactly the two bytes F0 01.
bool IsTcpProbeAnswer(QByteArrayView read);
