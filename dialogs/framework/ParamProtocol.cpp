/*
 * Adapts the two protocol generations to ParamProtocol by handing each call to the CfgProtoA or
 * CfgProtoB helpers, which build the frames and parse the replies. The base class adds one shared
 * step: a request's secret log bytes come from the protocol's writtenRecord, so each generation
 * only has to say how a write request carries its record. The one-byte adapter asks its
 * readCommand callback anew for every read request. The two-byte adapter passes its ack rule to
 * every acknowledgement check.
 */
#include "dialogs/framework/ParamProtocol.h"

#include "dialogs/framework/CfgProtoA.h"

namespace {

// Empty values are never listed, so a secret parameter written empty hides nothing.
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
    // A request that is not a write hides nothing.
    return written ? SecretValues({*written}, isSecret) : QList<HiddenBytes>();
}

CfgProtoAProtocol::CfgProtoAProtocol(std::function<quint8()> readCommand) : readCommand_(std::move(readCommand)) {}

QByteArray CfgProtoAProtocol::writeRequest(int paramId, const QByteArray& value) const
{
    // The id is narrowed to one byte: 300 goes out as 44.
    return CfgProtoA::BuildFrame(quint8(paramId), value);
}

QByteArray CfgProtoAProtocol::readRequest(const QByteArray& ids) const
{
    // An unset callback reads with ReadParams.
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
    // This generation gives only Good or BadCommand, never BadHeader or BadChecksum.
    return CfgProtoA::IsReadReply(reply) ? ReadCheck::Good : ReadCheck::BadCommand;
}

QList<ParamRecord> CfgProtoAProtocol::records(QByteArrayView reply) const
{
    // An empty reply has no records; the walk begins after the first byte, with 1 passed as the
    // count skipped.
    return reply.isEmpty() ? QList<ParamRecord>() : CfgProtoA::WalkParamRecords(reply.sliced(1), 1);
}

std::optional<ParamRecord> CfgProtoAProtocol::writtenRecord(QByteArrayView request) const
{
    return CfgProtoA::WrittenRecord(request);
}

ReplyLayout CfgProtoAProtocol::replyLayout() const
{
    return {ReplyLayout::Carrier::Packet, QByteArray(1, char(CfgProtoA::ReadReply)), 1};
}

CfgProtoBProtocol::CfgProtoBProtocol(CfgProtoB::AckRule ackRule) : ackRule_(ackRule) {}

QByteArray CfgProtoBProtocol::writeRequest(int paramId, const QByteArray& value) const
{
    // The id is narrowed to two bytes: 70000 goes out as 4464.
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
    // Replies under two bytes have no records; the walk begins after the first two, with 2 passed
    // as the count skipped.
    return reply.size() < 2 ? QList<ParamRecord>() : CfgProtoB::WalkParamRecords(reply.sliced(2), 2);
}

std::optional<ParamRecord> CfgProtoBProtocol::writtenRecord(QByteArrayView request) const
{
    return CfgProtoB::WrittenRecord(request);
}

ReplyLayout CfgProtoBProtocol::replyLayout() const
{
    return {ReplyLayout::Carrier::Packet, CfgProtoB::BuildFrame(CfgProtoB::ReadParams), 2};
}
