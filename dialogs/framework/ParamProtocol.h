#pragma once
#include "dialogs/framework/CfgProtoB.h"
#include "dialogs/framework/FrameLog.h"
#include "dialogs/framework/ParamRecord.h"
#include "dialogs/framework/ReplyMask.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>
#include <functional>
#include <optional>

// How a parameter dialog's requests and replies look on the wire: the
// dialog builds its requests and reads its replies only through this, so
// one window serves both protocol generations and the serial frame. Pure.
class ParamProtocol {
public:
    enum class ReadCheck {
        Good,
        BadCommand,  // "返回数据包命令字非法"
        BadHeader,   // no frame start (serial frame only)
        BadChecksum, // (serial frame only)
    };

    virtual ~ParamProtocol() = default;

    // Writes one parameter: the request for the encoded value.
    virtual QByteArray writeRequest(int paramId, const QByteArray& value) const = 0;
    // Reads parameters: `ids` are the codes as they follow the read command
    // (one or two bytes each); empty asks for the device's basic set.
    virtual QByteArray readRequest(const QByteArray& ids) const = 0;
    virtual QByteArray resetRequest() const = 0;
    virtual QByteArray defaultsRequest() const = 0;

    // A collected acknowledgement as a result: 0, -1, -2, -3 (or -4).
    virtual int evaluateAck(QByteArrayView reply) const = 0;
    // A non-empty collected read reply.
    virtual ReadCheck checkReadReply(QByteArrayView reply) const = 0;
    // The records of a reply that checked Good, in order; each value's
    // place counts from the reply's first byte.
    virtual QList<ParamRecord> records(QByteArrayView reply) const = 0;
    // A write request (as writeRequest builds it, or a host builds it in
    // the same layout) as the record it carries, its value's place counted
    // from the request's first byte; nullopt for any other request.
    virtual std::optional<ParamRecord> writtenRecord(QByteArrayView request) const = 0;
    // Whether a record whose value is too short for its row's display ends
    // the walk of its reply (two-byte generation) or only leaves the cell
    // empty (one-byte generation).
    virtual bool shortValueEndsWalk() const { return false; }

    // How its read replies lie in what the device sends, for the masking
    // of the log lines (ReplyMask).
    virtual ReplyLayout replyLayout() const = 0;
    // The masking of a log line of what the device sent: only the records
    // of the ids `isClear` names show.
    ReplyMask replyMask(ClearParam isClear) const { return ReplyMask(replyLayout(), std::move(isClear)); }

    // The bytes a request's frame log line must hide: the value of a write
    // request for a parameter `isSecret` names. Requests are the window's
    // own, so what they carry is known.
    using SecretParam = std::function<bool(int paramId)>;
    QList<HiddenBytes> secretBytesOfRequest(QByteArrayView request, const SecretParam& isSecret) const;
};

// The one-byte generation (CfgProtoA.h): write [ParamId][value], read
// [4F or 21][ids], reset [69], defaults [4E].
class CfgProtoAProtocol : public ParamProtocol {
public:
    // `readCommand` is asked at every read request (a dialog may switch
    // between 4F and 21); unset reads with 4F.
    explicit CfgProtoAProtocol(std::function<quint8()> readCommand = {});

    QByteArray writeRequest(int paramId, const QByteArray& value) const override;
    QByteArray readRequest(const QByteArray& ids) const override;
    QByteArray resetRequest() const override;
    QByteArray defaultsRequest() const override;
    int evaluateAck(QByteArrayView reply) const override;
    ReadCheck checkReadReply(QByteArrayView reply) const override;
    QList<ParamRecord> records(QByteArrayView reply) const override;
    std::optional<ParamRecord> writtenRecord(QByteArrayView request) const override;
    ReplyLayout replyLayout() const override;

private:
    std::function<quint8()> readCommand_;
};

// The two-byte generation (CfgProtoB.h): write [ParamId:2][value], read
// [E0 00][ids], reset [E0 06], defaults [E0 03]. A record whose value is
// too short for its row ends the walk of its reply.
class CfgProtoBProtocol : public ParamProtocol {
public:
    explicit CfgProtoBProtocol(CfgProtoB::AckRule ackRule = CfgProtoB::AckRule::SecondByte);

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

private:
    CfgProtoB::AckRule ackRule_;
};
