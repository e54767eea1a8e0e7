#pragma once
#include "dialogs/framework/CfgProtoB.h"
#include "dialogs/framework/FrameLog.h"
#include "dialogs/framework/ParamRecord.h"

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

    // The bytes a frame log line must hide: the value of a write request or
    // the values of a read reply's records, for the parameters `isSecret`
    // names. A read reply is walked also when only its checksum fails, as
    // its records are still where the walk finds them, and also where it
    // begins after other bytes (a late answer joined in front of it).
    using SecretParam = std::function<bool(int paramId)>;
    QList<HiddenBytes> secretBytesOfRequest(QByteArrayView request, const SecretParam& isSecret) const;
    QList<HiddenBytes> secretBytesOfReply(QByteArrayView reply, const SecretParam& isSecret) const;
};

// Where the secret values lie in what a device sends, taken piece by piece
// in the order it came. A reply is cut wherever its bytes pause (a serial
// line read at each tick, a wait that gave up halfway through it), so each
// piece is walked behind the bytes that came before it: a value cut across
// two pieces stays hidden in both. A request in between does not start
// afresh, as the rest of a reply may come while the next request waits; a
// walk that began in an earlier reply may hide more than a value, never less.
class IncomingSecrets {
public:
    // How far back a walk may begin: a read reply fits one link frame, and
    // older bytes belong to no reply still coming in.
    static constexpr qsizetype Reach = 2048;

    // The spans of `piece` to hide, counted from its first byte.
    QList<HiddenBytes> next(const ParamProtocol& protocol, QByteArrayView piece,
                            const ParamProtocol::SecretParam& isSecret);

private:
    QByteArray before_; // the newest bytes that came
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

private:
    CfgProtoB::AckRule ackRule_;
};
