#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <optional>

// The few MQTT 3.1.1 packets the bench's broker runs need: a client that
// connects, publishes at QoS 0 and pings, and a subscriber. Enough of the
// protocol for that, and nothing more.
namespace bench::mqtt {

enum PacketType : uint8_t {
    Connect = 1,
    ConnAck = 2,
    Publish = 3,
    Subscribe = 8,
    SubAck = 9,
    PingReq = 12,
    PingResp = 13,
    Disconnect = 14,
};

// CONNECT with a clean session, no will, no user name or password.
QByteArray buildConnect(QByteArrayView clientId, uint16_t keepAliveSeconds);
// PUBLISH at QoS 0 (no packet identifier), not retained.
QByteArray buildPublish(QByteArrayView topic, QByteArrayView payload);
// SUBSCRIBE of one topic filter at the given QoS.
QByteArray buildSubscribe(uint16_t packetId, QByteArrayView filter, uint8_t qos);
QByteArray buildPingReq();
QByteArray buildDisconnect();

// The topic a bench client publishes its uplink on: dtu/<id>/up.
QByteArray uplinkTopic(QByteArrayView id);
inline constexpr const char* kUplinkFilter = "dtu/+/up";

// One control packet cut off the front of a stream: its type (high nibble
// of the first byte), flags (low nibble) and body (the variable header and
// payload).
struct Frame {
    uint8_t type = 0;
    uint8_t flags = 0;
    QByteArrayView body;
};

// Cuts packets off a byte stream in place. next() gives the next whole
// packet, or nothing when the rest is not one yet (or the remaining-length
// field is malformed: bad()). The views stay valid until the stream is
// changed.
class FrameCutter {
public:
    explicit FrameCutter(QByteArrayView stream) : stream_(stream) {}
    std::optional<Frame> next();
    // Bytes not yet cut.
    QByteArrayView rest() const { return stream_.sliced(offset_); }
    bool bad() const { return bad_; }

private:
    QByteArrayView stream_;
    qsizetype offset_ = 0;
    bool bad_ = false;
};

// CONNACK's return code, or nothing when the body is not a CONNACK body.
std::optional<uint8_t> connAckCode(QByteArrayView body);

// The payload of a QoS 0 PUBLISH body (after its topic), and its topic.
struct PublishView {
    QByteArrayView topic;
    QByteArrayView payload;
};
std::optional<PublishView> parsePublish(uint8_t flags, QByteArrayView body);

} // namespace bench::mqtt
