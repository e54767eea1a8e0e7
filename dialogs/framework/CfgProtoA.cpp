/*
 * Frames and parses the one-byte-command protocol. A request is the command byte followed by its
 * value, and an acknowledgement is a single status byte. A read reply's body is a run of records,
 * each with a two-byte big-endian length, an id byte and length−1 value bytes.
 */
#include "dialogs/framework/CfgProtoA.h"

namespace CfgProtoA {

QByteArray BuildFrame(quint8 command, QByteArrayView value)
{
    QByteArray frame;
    frame.reserve(1 + value.size());
    frame.append(char(command));
    frame.append(value);
    return frame;
}

int EvaluateAck(QByteArrayView reply)
{
    // The result is -2 for a reply that is not exactly one byte, -1 for a refusal and -3 for any
    // other byte.
    if (reply.size() != 1)
        return -2;
    switch (quint8(reply[0])) {
    case Accepted: return 0;
    case Refused: return -1;
    default: return -3;
    }
}

bool IsReadReply(QByteArrayView reply)
{
    return !reply.isEmpty() && quint8(reply[0]) == ReadReply;
}

QList<ParamRecord> WalkParamRecords(QByteArrayView body, qsizetype bodyAt)
{
    QList<ParamRecord> records;
    qsizetype at = 0;
    while (body.size() - at >= 3) {
        const qsizetype length = quint8(body[at]) * 256 + quint8(body[at + 1]);
        const qsizetype valueStart = at + 3;
        // Example: the bytes 00 03 41 61 62 give id 0x41, value "ab" and the next record at 5. If
        // the length claims more than remains, the value is clipped and whole is false.
        const qsizetype valueLength = qMin(qMax<qsizetype>(length - 1, 0), body.size() - valueStart);
        const bool whole = valueLength == qMax<qsizetype>(length - 1, 0);
        records.append(
            {quint8(body[at + 2]), body.sliced(valueStart, valueLength).toByteArray(), bodyAt + valueStart, whole});
        at += length + 2;
    }
    return records;
}

std::optional<ParamRecord> WrittenRecord(QByteArrayView request)
{
    if (request.isEmpty())
        return std::nullopt;
    switch (quint8(request[0])) {
    case ReadParams:
    case ReadParamsQxl204:
    case ResetDevice:
    case RestoreDefaults: return std::nullopt;
    // Any other command counts as a write: the command is the id, the rest is the value, at offset
    // 1.
    default: return ParamRecord{quint8(request[0]), request.sliced(1).toByteArray(), 1};
    }
}

} // namespace CfgProtoA
