#pragma once
#include "dialogs/framework/ParamRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>
#include <optional>

// The two-byte configuration protocol: a request is a 16-bit command word
// (high byte first) and its value; a reply is a two-byte acknowledgement or
// a read reply [E0 00] of records keyed by 16-bit ids. No length, checksum
// or sequence number: the carrier (a remote frame, a serial frame)
// delimits the bytes and one request is outstanding at a time.
//
// Its users differ in a few points, which are parameters here rather than
// copies: how the ids of a read request are listed (two bytes each, or one
// byte per code for the cellular DTUs) and how strictly an acknowledgement
// is read (its second byte, or the whole word). Pure and thread safe.
namespace CfgProtoB {

enum Command : quint16 {
    ReadParams = 0xE000, // [E0 00][ids]; also the first word of a read reply
    RestoreDefaults = 0xE003,
    ResetDevice = 0xE006,
};

enum AckByte : quint8 {
    Accepted = 0xF0,
    Refused = 0xF1,
};

// How the ids of a read request follow [E0 00].
enum class IdWidth {
    Word, // two bytes each, high first
    Byte, // one byte per code: the low byte of the id
};

// How an acknowledgement is read.
enum class AckRule {
    SecondByte, // [xx F0] accepted, [xx F1] refused; the first byte is not examined
    WholeWord,  // only [00 F0] and [00 F1]; any other pair is unexpected
};

// [command high][command low][value]. Writing a parameter is the command
// word of its ParamId.
QByteArray BuildFrame(quint16 command, QByteArrayView value = {});

// The ids as they follow the read command.
QByteArray IdList(const QList<int>& ids, IdWidth width = IdWidth::Word);

// [E0 00][ids]; empty ids ask for the device's default set.
QByteArray BuildReadRequest(QByteArrayView ids);

// 0 accepted, -1 refused, -3 two bytes of another value, -2 no reply or a
// reply of another length than two.
int EvaluateAck(QByteArrayView reply, AckRule rule = AckRule::SecondByte);

// Only the first two bytes are examined: E0 00 (a shorter reply is not
// one).
bool IsReadReply(QByteArrayView reply);

// The records of a read reply's body (the bytes after E0 00): while at
// least the four bytes of a record head remain, [length 16 BE][ParamId 16
// BE][length - 2 value bytes], the value cut at the end of the body, then
// on length + 2 bytes further. A remainder of one to three bytes ends the
// walk. Ids are whole; a user keyed by codes looks at their low byte.
// Each value's place counts from `bodyAt`, where the body begins in its
// reply (or frame).
QList<ParamRecord> WalkParamRecords(QByteArrayView body, qsizetype bodyAt = 0);

// A write request as the record it carries: [ParamId 16 BE][value], the
// value from offset 2; nullopt for the read, reset and defaults commands
// and for fewer than two bytes.
std::optional<ParamRecord> WrittenRecord(QByteArrayView request);

} // namespace CfgProtoB
