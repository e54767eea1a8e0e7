#pragma once
#include "dialogs/framework/ParamProtocol.h"

// The serial tool's requests: those of the two-byte configuration protocol,
// each sent as a ConfigFrame (ConfigFrame.h) whose command word is the
// request's and whose payload is its value; acknowledgements and read
// replies are checked as frames. The frame log shows the whole frame. Pure.
class SerialFrameProtocol : public ParamProtocol {
public:
    QByteArray writeRequest(int paramId, const QByteArray& value) const override;
    QByteArray readRequest(const QByteArray& ids) const override;
    QByteArray resetRequest() const override;
    QByteArray defaultsRequest() const override;
    int evaluateAck(QByteArrayView reply) const override;
    ReadCheck checkReadReply(QByteArrayView reply) const override;
    QList<ParamRecord> records(QByteArrayView reply) const override;
    std::optional<ParamRecord> writtenRecord(QByteArrayView request) const override;
    bool shortValueEndsWalk() const override { return true; }
    ReplyLayout replyLayout() const override;
};
