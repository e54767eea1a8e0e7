#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>

// Hex text as the DTUs, dialogs and hosts write it. All functions are pure
// and thread safe.

// One byte as two upper-case hex characters ("0A", "FF").
QString ByteToHex(std::uint8_t value);

// Every byte as two upper-case hex characters, no separators.
QString BytesToHex(QByteArrayView bytes);

// Reads hex text the lenient way the devices' tools always have: the text
// is upper-cased (ASCII letters only), then over every character
// value = value * 16 + digit, where a blank is the digit 0, '0'..'9' are
// 0..9 and every other character counts as a letter digit, its code minus
// 'A' plus 10 ('A'..'F' give 10..15, 'G' gives 16, '-' gives -10). Nothing
// is rejected. The arithmetic wraps modulo 2^32 like a 32-bit register, so
// long or odd text gives a defined value instead of an overflow. Empty text
// gives 0.
int HexToInt(QStringView text);
int HexToInt(QByteArrayView text);

// Pair k of the text (characters 2k and 2k+1, 0-based) becomes byte k, the
// low 8 bits of HexToInt of the pair; an odd last character is dropped.
// "0A0b 1" gives 0A 0B 01.
QByteArray HexPairsToBytes(QStringView text);
QByteArray HexPairsToBytes(QByteArrayView text);
