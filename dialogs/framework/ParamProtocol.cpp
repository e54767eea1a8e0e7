#include "dialogs/framework/ParamProtocol.h"

#include "dialogs/framework/CfgProtoA.h"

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
    return CfgProtoA::WalkParamRecords(reply.sliced(1));
}
