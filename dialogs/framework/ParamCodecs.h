#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

// The value encoders and decoders the parameter dialogs share. Pure and
// thread safe.
//
// An encoder takes an editor's text and gives the value bytes of a write;
// an empty result means the text is invalid input (nothing is sent). No
// encoder gives a value outside its range: a negative number, which only
// pasting can bring into a digits-only editor, is invalid too.
//
// A decoder takes the value bytes of a read record and gives the cell text;
// nullopt means the value is too short for its display (the cell then stays
// empty), and no decoder reads beyond the value.

// The standard conversion of decimal text to a 32-bit integer: an optional
// sign, then one or more digits, nothing else, within the 32-bit range.
std::optional<qint32> ParseDecimalInt(QStringView text);

// Four parts cut at the first three "." (the fourth is everything after the
// third), each 0 to 255: four bytes in text order.
QByteArray EncodeIPv4(QStringView text);
// 0 to 65535: two bytes, high first.
QByteArray EncodeWord(QStringView text);
// 0 to 6500: two bytes, high first.
QByteArray EncodeWord6500(QStringView text);
// 0 to 255: one byte.
QByteArray EncodeByte(QStringView text);
// Empty text: FF FF (no end character); otherwise 00 and the low byte of
// HexToInt of the text. Never empty.
QByteArray EncodeEndChar(QStringView text);
// Empty text: 00; otherwise the low byte of HexToInt of the text. Never
// empty.
QByteArray EncodeHexByte(QStringView text);

// The two-byte generation's row caption: the id as upper-case hex of at
// least four digits (0x0605 gives "0605", 0xF008 gives "F008").
QString FormatId4(int paramId);
// A decimal number of 0 up to what `width` bytes (1, 2 or 4) hold as an
// unsigned number, 4 bytes up to 2147483647: the bytes, high first.
// Anything else, negative numbers and numbers wider than the field
// included, is invalid: a number cut to its low bits would reach the
// device as another value.
QByteArray EncodeIntBytes(QStringView text, int width);
// Hex text as a counted block: fewer than two characters give the single
// byte 00; otherwise [n][n bytes], each byte from the next two characters
// (HexToInt), an odd last character dropped. Invalid only when n would not
// fit its count byte (more than 255 pairs).
QByteArray EncodeHexBlock(QStringView text);
// Every byte as two upper-case hex digits, no separators.
QString HexString(QByteArrayView bytes);
// A counted block read back: its first byte n, then n bytes shown by
// HexString. An empty value or n = 0 shows an empty cell; fewer than n
// bytes after the count are too short.
std::optional<QString> DecodeHexBlock(QByteArrayView value);

// The first four bytes in decimal joined by ".".
std::optional<QString> DecodeIPv4(QByteArrayView value);
// The first two bytes, high first, unsigned decimal.
std::optional<QString> DecodeWord(QByteArrayView value);
// The first byte in decimal.
std::optional<QString> DecodeByte(QByteArrayView value);
// The first four bytes, high first, as a signed 32-bit decimal.
std::optional<QString> DecodeInt32(QByteArrayView value);
// First byte 00: the second byte as two upper-case hex digits; any other
// first byte: empty (no end character).
std::optional<QString> DecodeEndChar(QByteArrayView value);
// The bytes as code page 936 text, of any length.
QString DecodeText(QByteArrayView value);
// A text as its code page 936 bytes; nullopt when they do not read back
// as the same text: a character code page 936 has no code for would reach
// the device as "?", unnoticed.
std::optional<QByteArray> EncodeCp936Text(QStringView text);
