#pragma once
#include "engine/protocol/LinkProtocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// TCP framing of link packets: [length high][length low][packet], the
// length counting the packet (type byte and body) but not itself.

inline constexpr qsizetype FrameHeaderLength = 2;
// What a 16-bit length field can express.
inline constexpr qsizetype MaxFramedPacketLength = 0xFFFF;

// The center's framing: only the low 16 bits of the packet length are
// written, so a longer packet gets a wrapped length.
QByteArray FramePacket(QByteArrayView packet);

// Framing that refuses (nullopt) a packet the length field cannot express.
std::optional<QByteArray> FramePacketChecked(QByteArrayView packet);

struct TcpFrameStep {
    enum Kind {
        Packet,   // `packet` holds the next packet (length 1 and up)
        Close,    // the length field exceeds the limit: close the connection
        NeedMore, // nothing more to cut: keep remainder() for the next read
    };
    Kind kind = NeedMore;
    QByteArray packet;
};

// Cuts the byte stream of a bound connection into packets, one per next():
// frames of length 0 are skipped; a length above the limit means Close
// (and stays Close); a frame not yet complete, a single byte or nothing
// left means NeedMore, with remainder() being the bytes to keep (from the
// length field on). The caller routes each packet and may stop early,
// e.g. because routing closed the connection. The cutter keeps its own
// (shared) copy of the buffer, so the caller may change its buffer while
// cutting.
class TcpFrameCutter {
public:
    // maxPacketLength: the largest acceptable length field. The center uses
    // MaxTcpPacketLength; MaxFramedPacketLength accepts every frame.
    explicit TcpFrameCutter(QByteArray buffer, qsizetype maxPacketLength = MaxTcpPacketLength);

    TcpFrameStep next();

    // The bytes not consumed yet.
    QByteArray remainder() const;
    qsizetype offset() const { return offset_; }

private:
    QByteArray buffer_;
    qsizetype offset_ = 0;
    qsizetype maxPacketLength_;
};

// Takes the next packet off the front of a bound connection's stream, in
// place: frames of length 0 are skipped (and taken off), a length above
// the limit means Close (nothing is taken), and a frame not yet complete
// means NeedMore (its bytes stay). Taking each packet off before it is
// handled keeps a read that a nested loop runs meanwhile from handling the
// same packet again.
TcpFrameStep TakeFrame(QByteArray& stream, qsizetype maxPacketLength = MaxTcpPacketLength);

struct FirstPacketResult {
    enum Kind {
        Nothing, // fewer than 2 bytes, or a packet shorter than 2 bytes
        Close,   // the length field exceeds MaxTcpPacketLength
        Packet,
    };
    Kind kind = Nothing;
    QByteArray packet;
};

// The rule of a connection not yet bound to a DTU, which keeps nothing
// between reads: only the first packet of the read counts, i.e. the L bytes
// after the length field, or fewer when the read ends earlier. The probe
// 00 03 F0 00 therefore yields the packet F0 00.
FirstPacketResult FirstPacketOfRead(QByteArrayView read);
