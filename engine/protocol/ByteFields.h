#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// Field access over byte strings for the link protocol. Every read is
// bounded by the bytes given: a field that does not fit is absent, never
// read past the end. Big-endian (most significant byte first) throughout.

// The bytes [offset, offset + width) as far as they are present; empty when
// the offset lies at or beyond the end.
QByteArrayView FieldAsFarAsPresent(QByteArrayView bytes, qsizetype offset, qsizetype width);
// Everything from offset on; empty when the offset lies at or beyond the end.
QByteArrayView BytesFrom(QByteArrayView bytes, qsizetype offset);

// Only when the whole field is present.
std::optional<quint8> ReadU8(QByteArrayView bytes, qsizetype offset);
std::optional<quint16> ReadU16BE(QByteArrayView bytes, qsizetype offset);
std::optional<quint32> ReadU32BE(QByteArrayView bytes, qsizetype offset);

void AppendU16BE(QByteArray& out, quint16 value);
void AppendU32BE(QByteArray& out, quint32 value);

// Appends exactly width bytes: the value cut to width, padded with 0x00.
void AppendPadded(QByteArray& out, QByteArrayView value, qsizetype width);
