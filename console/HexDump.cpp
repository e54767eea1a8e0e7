/*
 * Formats bytes as spaced hex text and reads hex text, both through the platform hex codec.
 */
#include "console/HexDump.h"

#include "platform/codec/Hex.h"

QString HexDump(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size() * 3);
    for (char b : bytes)
        text += ByteToHex(uint8_t(b)) + QLatin1Char(' ');
    return text;
}

int HexTextToInt(QStringView text)
{
    return HexToInt(text);
}
