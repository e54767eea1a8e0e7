#include "dialogs/framework/ParamProtocol.h"

#include "dialogs/framework/CfgProtoA.h"

namespace {

QList<HiddenBytes> SecretValues(const QList<ParamRecord>& records, const ParamProtocol::SecretParam& isSecret)
{
    QList<HiddenBytes> hidden;
    for (const ParamRecord& record : records)
        if (!record.value.isEmpty() && isSecret(record.paramId))
            hidden.append({record.valueAt, record.value.size()});
    return hidden;
}

} // namespace

QList<HiddenBytes> ParamProtocol::secretBytesOfRequest(QByteArrayView request, const SecretParam& isSecret) const
{
    const std::optional<ParamRecord> written = writtenRecord(request);
    return written ? SecretValues({*written}, isSecret) : QList<HiddenBytes>();
}

QList<HiddenBytes> ParamProtocol::secretBytesOfReply(QByteArrayView reply, const SecretParam& isSecret) const
{
    // A collected reply may hold more than the read reply: an answer that
    // came late joined in front of it, another reply behind it. Every place
    // where a read reply can begin is walked, so a read reply's values are
    // found wherever it lies; a false start only hides more.
    QList<HiddenBytes> hidden;
    for (qsizetype at = 0; at < reply.size(); ++at) {
        const QByteArrayView part = reply.sliced(at);
        const ReadCheck check = checkReadReply(part);
        if (check != ReadCheck::Good && check != ReadCheck::BadChecksum)
            continue;
        for (HiddenBytes span : SecretValues(records(part), isSecret)) {
            span.at += at;
            hidden.append(span);
        }
    }
    return hidden;
}

QList<HiddenBytes> IncomingSecrets::next(const ParamProtocol& protocol, QByteArrayView piece,
                                        const ParamProtocol::SecretParam& isSecret)
{
    const qsizetype before = before_.size();
    before_.append(piece);
    QList<HiddenBytes> hidden;
    for (const HiddenBytes& span : protocol.secretBytesOfReply(before_, isSecret)) {
        const qsizetype from = qMax(span.at, before);
        const qsizetype to = span.at + span.size;
        if (to > from)
            hidden.append({from - before, to - from});
    }
    if (before_.size() > Reach)
        before_.remove(0, before_.size() - Reach);
    return hidden;
}

CfgProtoAProtocol::CfgProtoAProtocol(std::function<quint8()> readCommand) : readCommand_(std::move(readCommand)) {}

QByteArray CfgProtoAProtocol::writeRequest(int paramId, const QByteArray& value) const
{
    return CfgProtoA::BuildFrame(quint8(paramId), value);
}

QByteArray CfgProtoAProtocol::readRequest(const QByteArray& ids) const
{
    return CfgProtoA::BuildFrame(readCommand_ ? readCommand_() : quint8(CfgProtoA::ReadParams), ids);
}

QByteArray CfgProtoAProtocol::resetRequest() const
{
    return CfgProtoA::BuildFrame(CfgProtoA::ResetDevice);
}

QByteArray CfgProtoAProtocol::defaultsRequest() const
{
    return CfgProtoA::BuildFrame(CfgProtoA::RestoreDefaults);
}

int CfgProtoAProtocol::evaluateAck(QByteArrayView reply) const
{
    return CfgProtoA::EvaluateAck(reply);
}

ParamProtocol::ReadCheck CfgProtoAProtocol::checkReadReply(QByteArrayView reply) const
{
    return CfgProtoA::IsReadReply(reply) ? ReadCheck::Good : ReadCheck::BadCommand;
}

QList<ParamRecord> CfgProtoAProtocol::records(QByteArrayView reply) const
{
    return reply.isEmpty() ? QList<ParamRecord>() : CfgProtoA::WalkParamRecords(reply.sliced(1), 1);
}

std::optional<ParamRecord> CfgProtoAProtocol::writtenRecord(QByteArrayView request) const
{
    return CfgProtoA::WrittenRecord(request);
}

CfgProtoBProtocol::CfgProtoBProtocol(CfgProtoB::AckRule ackRule) : ackRule_(ackRule) {}

QByteArray CfgProtoBProtocol::writeRequest(int paramId, const QByteArray& value) const
{
    return CfgProtoB::BuildFrame(quint16(paramId), value);
}

QByteArray CfgProtoBProtocol::readRequest(const QByteArray& ids) const
{
    return CfgProtoB::BuildReadRequest(ids);
}

QByteArray CfgProtoBProtocol::resetRequest() const
{
    return CfgProtoB::BuildFrame(CfgProtoB::ResetDevice);
}

QByteArray CfgProtoBProtocol::defaultsRequest() const
{
    return CfgProtoB::BuildFrame(CfgProtoB::RestoreDefaults);
}

int CfgProtoBProtocol::evaluateAck(QByteArrayView reply) const
{
    return CfgProtoB::EvaluateAck(reply, ackRule_);
}

ParamProtocol::ReadCheck CfgProtoBProtocol::checkReadReply(QByteArrayView reply) const
{
    return CfgProtoB::IsReadReply(reply) ? ReadCheck::Good : ReadCheck::BadCommand;
}

QList<ParamRecord> CfgProtoBProtocol::records(QByteArrayView reply) const
{
    return reply.size() < 2 ? QList<ParamRecord>() : CfgProtoB::WalkParamRecords(reply.sliced(2), 2);
}

std::optional<ParamRecord> CfgProtoBProtocol::writtenRecord(QByteArrayView request) const
{
    return CfgProtoB::WrittenRecord(request);
}
