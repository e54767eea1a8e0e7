/*
 * Parses a client's write line by fixed byte positions and maps a writebuf row's action and value
 * to an effect. ParseOpcWrite slices the ID, action and value around the first '='.
 * OpcWriteEffectOf trims the value with TrimmedOpcValue. It then picks SetOutput for DO1 or DO2
 * with "1" or "0", SendCom1 for COMSTR, and otherwise None.
 */
#include "console/OpcWrite.h"

#include "platform/codec/Cp936.h"

#include <algorithm>

namespace {

constexpr qsizetype kIdLength = 8;
constexpr qsizetype kActionStart = 9; // the 10th byte

bool isTrimmed(char c)
{
    return uchar(c) <= 0x20;
}

bool isWord(const QByteArray& v, const char* word)
{
    return v.compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<OpcWriteCommand> ParseOpcWrite(QByteArrayView line)
{
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    OpcWriteCommand command;
    // A line shorter than 8 bytes gives a shorter ID, and the ID is taken even when '=' falls
    // inside it.
    command.id = Cp936::toUnicode(line.first(std::min(kIdLength, line.size())));
    // An '=' at or before the 10th byte leaves the action empty; in "12345678.DO1=1" the '=' is at
    // index 12, so the action is bytes 9 to 11, "DO1".
    if (equals > kActionStart)
        command.action = Cp936::toUnicode(line.sliced(kActionStart, equals - kActionStart)).toUpper();
    command.value = line.sliced(equals + 1).toByteArray();
    return command;
}

QByteArray TrimmedOpcValue(const QByteArray& value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    // An all-blank value trims to empty.
    while (begin < end && isTrimmed(value[begin]))
        ++begin;
    while (end > begin && isTrimmed(value[end - 1]))
        --end;
    return value.mid(begin, end - begin);
}

OpcWriteEffect OpcWriteEffectOf(const QString& action, const QByteArray& value)
{
    const QByteArray v = TrimmedOpcValue(value);
    OpcWriteEffect effect;
    // ONLINECOUNT and ONLINE, in any letter case, give None before the action is examined.
    if (isWord(v, "ONLINECOUNT") || isWord(v, "ONLINE"))
        return effect;
    // Output n is bit n-1 of the map; "1" sets it, "0" clears it.
    auto output = [&](int bit) {
        if (v == "1" || v == "0") {
            effect.kind = OpcWriteEffect::SetOutput;
            effect.map = bit;
            // DO2 with "1" gives map 2, data 2; with "0" it gives map 2, data 0; any other value
            // leaves the effect None.
            effect.data = v == "1" ? bit : 0;
        }
    };
    if (action == QLatin1String("DO1"))
        output(1);
    else if (action == QLatin1String("DO2"))
        output(2);
    else if (action == QLatin1String("COMSTR")) {
        effect.kind = OpcWriteEffect::SendCom1;
        effect.bytes = v;
    }
    return effect;
}
