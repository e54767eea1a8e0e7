/*
 * Builds the bytes to send from memo text: text mode turns LF into CR LF and encodes in code page
 * 936, and hex mode parses consecutive character pairs.
 */
#include "console/SendPayload.h"
#include "console/HexDump.h"

#include "platform/codec/Cp936.h"

QByteArray SendPayload(const QString& memoText, bool hexMode)
{
    if (!hexMode) {
        QString text = memoText;
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return Cp936::fromUnicode(text);
    }
    QByteArray bytes;
    const qsizetype pairs = memoText.size() / 2;
    bytes.reserve(pairs);
    for (qsizetype i = 0; i < pairs; ++i)
        bytes.append(char(HexTextToInt(QStringView(memoText).mid(2 * i, 2)) & 0xFF));
    return bytes;
}
