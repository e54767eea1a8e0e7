/*
 * Converts between the eight-byte I/O configuration word, its hex text and sixteen per-line
 * settings, and between those settings and the panel's cell texts. EncodeIoWord turns the editor's
 * digits into bytes, UnpackIoWord spreads them into lines and PackIoWord folds the lines back. The
 * helpers in the anonymous namespace hold the one byte layout that both directions share, so
 * unpack and pack stay symmetric as long as only they change. Each text list is built once, and
 * its order fixes the value each index maps to.
 */
#include "dialogs/iocfg/IoConfigWord.h"

#include "platform/codec/Hex.h"

namespace {

// Byte index (0-based) of a line's direction bit; the level byte is two
// further on.
int DirectionByte(int line)
{
    // Lines B8 to B15 share byte 0 and B0 to B7 share byte 1, at bit line % 8. So B10 is byte 0
    // bit 2, and its level is byte 2 bit 2.
    return line >= 8 ? 0 : 1;
}

int TriggerByte(int line)
{
    // Four lines per byte, highest group first: B0..B3 land in byte 7 and B12..B15 in byte 4.
    return 7 - line / 4;
}

int TriggerShift(int line)
{
    // Together with TriggerByte, this puts B13 in byte 4 at bits 2 and 3.
    return 2 * (line % 4);
}

quint8 ByteAt(QByteArrayView word, int i)
{
    // Short words read as zero past their end, such as the single byte from an empty text, which
    // gives all lines input, low and no alarm.
    return i < word.size() ? quint8(word[i]) : 0;
}

} // namespace

QByteArray EncodeIoWord(QStringView text)
{
    if (text.isEmpty())
        return QByteArray(1, '\0');
    QByteArray word(kIoWordBytes, '\0');
    for (int i = 0; i < kIoWordBytes; ++i)
        word[i] = char(HexToInt(text.mid(2 * i, 2)) & 0xFF);
    return word;
}

IoLines UnpackIoWord(QByteArrayView word)
{
    IoLines lines;
    for (int n = 0; n < kIoLines; ++n) {
        const int bit = n % 8;
        lines[n].output = (ByteAt(word, DirectionByte(n)) >> bit) & 1;
        lines[n].high = (ByteAt(word, DirectionByte(n) + 2) >> bit) & 1;
        lines[n].trigger = (ByteAt(word, TriggerByte(n)) >> TriggerShift(n)) & 3;
    }
    return lines;
}

QByteArray PackIoWord(const IoLines& lines)
{
    quint8 word[kIoWordBytes] = {};
    for (int n = 0; n < kIoLines; ++n) {
        const int bit = n % 8;
        if (lines[n].output)
            word[DirectionByte(n)] |= quint8(1u << bit);
        if (lines[n].high)
            word[DirectionByte(n) + 2] |= quint8(1u << bit);
        // The & 3 keeps an out-of-range trigger from spilling into the next line's bits. Example:
        // B0 as output, high and rising edge gives bytes 00 01 00 01 00 00 00 02.
        word[TriggerByte(n)] |= quint8((lines[n].trigger & 3) << TriggerShift(n));
    }
    return QByteArray(reinterpret_cast<const char*>(word), kIoWordBytes);
}

const QStringList& IoDirectionTexts()
{
    static const QStringList texts = {QStringLiteral("输入"), QStringLiteral("输出")};
    return texts;
}

const QStringList& IoLevelTexts()
{
    static const QStringList texts = {QStringLiteral("高电平"), QStringLiteral("低电平")};
    return texts;
}

const QStringList& IoTriggerTexts()
{
    static const QStringList texts = {QStringLiteral("无触发报警"), QStringLiteral("下降沿触发"),
                                      QStringLiteral("上升沿触发"), QStringLiteral("双沿触发")};
    return texts;
}

QString IoDirectionText(bool output)
{
    return IoDirectionTexts()[output ? 1 : 0];
}

QString IoLevelText(bool high)
{
    // The level list puts high first, so its index runs opposite to the direction list's.
    return IoLevelTexts()[high ? 0 : 1];
}

QString IoTriggerText(int trigger)
{
    // Masking keeps any int inside the four entries.
    return IoTriggerTexts().value(trigger & 3);
}

bool IoOutputOf(const QString& text)
{
    return text == IoDirectionText(true);
}

bool IoHighOf(const QString& text)
{
    return text == IoLevelText(true);
}

int IoTriggerOf(const QString& text)
{
    const qsizetype i = IoTriggerTexts().indexOf(text);
    // indexOf gives -1 for unknown text and 0 for the no-alarm text itself; both end as NoAlarm.
    return i > 0 ? int(i) : NoAlarm;
}
