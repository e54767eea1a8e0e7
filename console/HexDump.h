#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Bytes as the console logs them: two upper-case hex digits and one blank
// per byte, the last byte included ("41 42 "). Pure.
QString HexDump(QByteArrayView bytes);

// Hex text read the devices' lenient way (platform/codec HexToInt): over
// every character value = value * 16 + digit, a blank counting as 0;
// lower-case letters read as upper-case ones, and any other character
// counts as a letter digit. Empty text gives 0. Pure.
int HexTextToInt(QStringView text);
