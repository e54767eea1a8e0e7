/*
 * Builds and reads the frames of the two-byte protocol, with every command, id and length written
 * and read high byte first (AppendWord, and `hi * 256 + lo` when reading). BuildReadRequest reuses
 * BuildFrame with the read command. EvaluateAck and IsReadReply sort a reply by its leading bytes,
 * and WalkParamRecords splits a read reply's body into records. No state is kept between calls.
 */
#include "dialogs/framework/CfgProtoB.h"

namespace CfgProtoB {

namespace {

void AppendWord(QByteArray& out, quint16 word)
{
    out.append(char(word >> 8));
    out.append(char(word & 0xFF));
}

} // namespace

QByteArray BuildFrame(quint16 command, QByteArrayView value)
{
    QByteArray frame;
    frame.reserve(2 + value.size());
    AppendWord(frame, command);
    frame.append(value);
    return frame;
}

QByteArray IdList(const QList<int>& ids, IdWidth width)
{
    QByteArray out;
    for (int id : ids) {
        if (width == IdWidth::Word)
            AppendWord(out, quint16(id));
        else
            out.append(char(id & 0xFF));
    }
    return out;
}

QByteArray BuildReadRequest(QByteArrayView ids)
{
    return BuildFrame(ReadParams, ids);
}

int EvaluateAck(QByteArrayView reply, AckRule rule)
{
    if (reply.size() != 2)
        return -2;
    // Under WholeWord, a first byte other than 00 makes the reply unexpected before its second
    // byte is looked at: [01 F0] gives 0 under SecondByte but -3 here.
    if (rule == AckRule::WholeWord && quint8(reply[0]) != 0x00)
        return -3;
    switch (quint8(reply[1])) {
    case Accepted: return 0;
    case Refused: return -1;
    default: return -3;
    }
}

bool IsReadReply(QByteArrayView reply)
{
    return reply.size() >= 2 && quint8(reply[0]) == (ReadParams >> 8) && quint8(reply[1]) == (ReadParams & 0xFF);
}

QList<ParamRecord> WalkParamRecords(QByteArrayView body, qsizetype bodyAt)
{
    constexpr qsizetype kHead = 4;
    QList<ParamRecord> records;
    qsizetype at = 0;
    while (body.size() - at >= kHead) {
        const qsizetype length = quint8(body[at]) * 256 + quint8(body[at + 1]);
        const int id = quint8(body[at + 2]) * 256 + quint8(body[at + 3]);
        const qsizetype valueStart = at + kHead;
        // A length below 2 leaves no value, and the value is clipped to what the body still holds:
        // a length of 9 with three bytes after the head gives a three-byte value and marks it not
        // whole.
        const qsizetype valueLength = qMin(qMax<qsizetype>(length - 2, 0), body.size() - valueStart);
        const bool whole = valueLength == qMax<qsizetype>(length - 2, 0);
        records.append({id, body.sliced(valueStart, valueLength).toByteArray(), bodyAt + valueStart, whole});
        at += length + 2;
    }
    return records;
}

std::optional<ParamRecord> WrittenRecord(QByteArrayView request)
{
    if (request.size() < 2)
        return std::nullopt;
    const int command = quint8(request[0]) * 256 + quint8(request[1]);
    switch (command) {
    case ReadParams:
    case RestoreDefaults:
    case ResetDevice: return std::nullopt;
    default: return ParamRecord{command, request.sliced(2).toByteArray(), 2};
    }
}

} // namespace CfgProtoB
