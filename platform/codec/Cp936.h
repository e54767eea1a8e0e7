#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Code page 936 (GBK), the 8-bit text of the DTUs, their parameters and
// the user interface texts of the devices. The one converter of the
// project; every caller goes through here. Thread safe (each thread keeps
// its own converter state).
namespace Cp936 {

// Text to code page 936 bytes. A character GBK cannot express (and a lone
// surrogate) becomes one '?' byte, as the platform's default character.
QByteArray fromUnicode(QStringView text);

// Code page 936 bytes to text. A byte that does not begin a valid GBK
// character becomes U+FFFD and reading goes on with the next byte, so a
// bad lead byte never swallows the ASCII byte behind it; an incomplete
// character at the end becomes U+FFFD too.
QString toUnicode(QByteArrayView bytes);

} // namespace Cp936
