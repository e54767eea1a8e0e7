#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// The serial configuration frame: a two-byte configuration request (command
// word and payload) behind a start marker and a length, closed by a 16-bit
// additive checksum:
//
//   AA 55 | LEN (16 BE) | CMD (16 BE) | payload | SUM (16 BE)
//
// LEN counts itself, CMD and the payload (payload length + 4); SUM is the
// sum modulo 65536 of the LEN bytes from LEN's first byte. The device
// answers in the same frame: an acknowledgement [00 F0] / [00 F1] with no
// payload, or a read reply [E0 00] whose payload is a run of records.
// Pure functions over byte spans; thread safe.
namespace ConfigFrame {

inline constexpr quint8 Start1 = 0xAA;
inline constexpr quint8 Start2 = 0x55;
// The start, LEN and CMD: the bytes before the payload.
inline constexpr qsizetype HeadSize = 6;
// Where CMD, and with it the carried two-byte request, begins.
inline constexpr qsizetype CarriedRequestAt = 4;

// The frame of one request.
QByteArray Build(quint16 command, QByteArrayView payload = {});

// Where the first AA 55 begins, or -1.
qsizetype FindStart(QByteArrayView bytes);

// The 16-bit additive sum of the bytes.
quint16 Sum(QByteArrayView bytes);

// An acknowledgement as a result, its checks in this order: nothing
// received -2; everything before the first AA 55 is dropped, none at all
// -3; the LEN bytes from LEN's first byte do not sum to the two bytes after
// them, or the bytes end before the frame (or before LEN) -4; LEN other
// than 4 -2; CMD 00 F0 0, 00 F1 -1, any other CMD -3.
int EvaluateAck(QByteArrayView reply);

enum class ReadCheck {
    Good,
    NoReply,     // nothing received
    BadHeader,   // does not begin with AA 55 (no search is made)
    BadCommand,  // the bytes at offsets 4-5 are not E0 00, or missing
    BadChecksum, // the received bytes but the first and last two do not sum
                 // to the last two: trailing bytes fail it too
};

// A read reply's checks, in this order.
ReadCheck CheckReadReply(QByteArrayView reply);

// The request a frame carries, its CMD and payload: LEN - 2 bytes from
// offset 4, fewer when the frame ends first, never its last two bytes (the
// SUM). Empty for bytes that do not begin with AA 55 or end within the head.
QByteArrayView CarriedRequest(QByteArrayView frame);

// The records of a read reply that checked Good: the LEN - 4 bytes from
// offset 6, fewer when the reply ends first.
QByteArrayView ReadReplyBody(QByteArrayView reply);

} // namespace ConfigFrame
