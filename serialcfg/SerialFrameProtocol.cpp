/*
 * Adapts the dialog's ParamProtocol interface to the serial configuration frame. Each request is
 * the two-byte protocol's command word and payload, wrapped by ConfigFrame::Build. Reply checks,
 * reading the records out of a reply and finding the record a write carried are handed to
 * ConfigFrame, which locates the frame's body, and to CfgProtoB, which reads it.
 */
#include "serialcfg/SerialFrameProtocol.h"

#include "dialogs/framework/CfgProtoB.h"
#include "serialcfg/ConfigFrame.h"

QByteArray SerialFrameProtocol::writeRequest(int paramId, const QByteArray& value) const
{
    // A write's command word is the ParamId itself, cast to 16 bits.
    return ConfigFrame::Build(quint16(paramId), value);
}

QByteArray SerialFrameProtocol::readRequest(const QByteArray& ids) const
{
    // A read's payload is the id list of one read step, carried as it stands.
    return ConfigFrame::Build(CfgProtoB::ReadParams, ids);
}

QByteArray SerialFrameProtocol::resetRequest() const
{
    return ConfigFrame::Build(CfgProtoB::ResetDevice);
}

QByteArray SerialFrameProtocol::defaultsRequest() const
{
    return ConfigFrame::Build(CfgProtoB::RestoreDefaults);
}

int SerialFrameProtocol::evaluateAck(QByteArrayView reply) const
{
    return ConfigFrame::EvaluateAck(reply);
}

ParamProtocol::ReadCheck SerialFrameProtocol::checkReadReply(QByteArrayView reply) const
{
    // Maps ConfigFrame's result onto the dialog's own enum, one case for each.
    switch (ConfigFrame::CheckReadReply(reply)) {
    case ConfigFrame::ReadCheck::Good: return ReadCheck::Good;
    case ConfigFrame::ReadCheck::BadHeader: return ReadCheck::BadHeader;
    case ConfigFrame::ReadCheck::BadCommand: return ReadCheck::BadCommand;
    case ConfigFrame::ReadCheck::BadChecksum: return ReadCheck::BadChecksum;
    case ConfigFrame::ReadCheck::NoReply: break;
    }
    // The dialog reports an empty reply before asking; nothing to walk.
    return ReadCheck::BadHeader;
}

QList<ParamRecord> SerialFrameProtocol::records(QByteArrayView reply) const
{
    // The walk reads only the reply's body, with ConfigFrame::HeadSize passed along.
    return CfgProtoB::WalkParamRecords(ConfigFrame::ReadReplyBody(reply), ConfigFrame::HeadSize);
}

std::optional<ParamRecord> SerialFrameProtocol::writtenRecord(QByteArrayView request) const
{
    // The written record is looked up in the request the frame carries, not in the whole frame.
    std::optional<ParamRecord> record = CfgProtoB::WrittenRecord(ConfigFrame::CarriedRequest(request));
    // valueAt counts from the carried request. Adding CarriedRequestAt makes it count from the
    // frame's first byte, since the log shows the whole frame.
    if (record)
        record->valueAt += ConfigFrame::CarriedRequestAt;
    return record;
}

ReplyLayout SerialFrameProtocol::replyLayout() const
{
    return {ReplyLayout::Carrier::Frame, {}, 2};
}
