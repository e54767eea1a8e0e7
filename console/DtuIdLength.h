#pragma once
#include "platform/codec/Cp936.h"

#include <QString>
#include <QStringView>

// DTU IDs and passwords are counted in code page 936 bytes, as the control
// and the link protocol count them: "测试1234" is an ID of 8 bytes in 6
// characters. Every check of the console counts this way.
inline constexpr qsizetype DtuIdLength = 8;
inline constexpr qsizetype DtuPasswordLength = 6;

inline qsizetype ByteLength(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return Cp936::fromUnicode(text).size();
    return text.size(); // ASCII: a byte each
}
