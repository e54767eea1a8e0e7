#include "console/OpcWrite.h"

#include "platform/codec/Cp936.h"

namespace {

constexpr qsizetype kIdLength = 8;
constexpr qsizetype kActionStart = 9; // the 10th character

bool isTrimmed(QChar c)
{
    return c.unicode() <= 0x20;
}

} // namespace

std::optional<OpcWriteCommand> ParseOpcWrite(const QString& block)
{
    const qsizetype equals = block.indexOf(QLatin1Char('='));
    if (equals < 0)
        return std::nullopt;
    OpcWriteCommand command;
    command.id = block.left(kIdLength);
    if (equals > kActionStart)
        command.action = block.mid(kActionStart, equals - kActionStart).toUpper();
    command.value = block.mid(equals + 1);
    return command;
}

QString TrimmedOpcValue(const QString& value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && isTrimmed(value[begin]))
        ++begin;
    while (end > begin && isTrimmed(value[end - 1]))
        --end;
    return value.mid(begin, end - begin);
}

OpcWriteEffect OpcWriteEffectOf(const QString& action, const QString& value)
{
    const QString v = TrimmedOpcValue(value);
    OpcWriteEffect effect;
    if (v.compare(QLatin1String("ONLINECOUNT"), Qt::CaseInsensitive) == 0
        || v.compare(QLatin1String("ONLINE"), Qt::CaseInsensitive) == 0)
        return effect;
    // Output n is bit n-1 of the map; "1" sets it, "0" clears it.
    auto output = [&](int bit) {
        if (v == QLatin1String("1") || v == QLatin1String("0")) {
            effect.kind = OpcWriteEffect::SetOutput;
            effect.map = bit;
            effect.data = v == QLatin1String("1") ? bit : 0;
        }
    };
    if (action == QLatin1String("DO1"))
        output(1);
    else if (action == QLatin1String("DO2"))
        output(2);
    else if (action == QLatin1String("COMSTR")) {
        effect.kind = OpcWriteEffect::SendCom1;
        effect.bytes = Cp936::fromUnicode(v);
    }
    return effect;
}
