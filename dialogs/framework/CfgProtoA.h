#pragma once
#include "dialogs/framework/ParamRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>
#include <optional>

// The one-byte configuration protocol: a request is a one-byte command and
// its value; a reply is a one-byte acknowledgement or a read reply of
// records. No length, checksum or sequence number: the carrier delimits
// the bytes and one request is outstanding at a time. Pure and thread safe.
namespace CfgProtoA {

enum Command : quint8 {
    ReadParams = 0x4F,
    ReadParamsQxl204 = 0x21, // the same read for devices of the QXL204 model
    ResetDevice = 0x69,
    RestoreDefaults = 0x4E,
};

enum ReplyByte : quint8 {
    ReadReply = 0xA0,
    Accepted = 0xF0,
    Refused = 0xF1,
};

// [command][value]; writing a parameter is the command of its ParamId.
QByteArray BuildFrame(quint8 command, QByteArrayView value = {});

// 0 accepted (F0), -1 refused (F1), -3 another single byte, -2 no reply or
// a reply of another length.
int EvaluateAck(QByteArrayView reply);

// Only the first byte is examined: A0.
bool IsReadReply(QByteArrayView reply);

// The records of a read reply's body (the bytes after the A0): while three
// or more bytes remain, [length 16 BE][ParamId][length - 1 value bytes],
// the value cut at the end of the body, then on length + 2 bytes further.
// A remainder of one or two bytes is ignored. Each value's place counts
// from `bodyAt`, where the body begins in its reply.
QList<ParamRecord> WalkParamRecords(QByteArrayView body, qsizetype bodyAt = 0);

// A write request as the record it carries: [ParamId][value], the value
// from offset 1; nullopt for the read, reset and defaults commands (never
// ParamIds) and for no bytes at all.
std::optional<ParamRecord> WrittenRecord(QByteArrayView request);

} // namespace CfgProtoA
