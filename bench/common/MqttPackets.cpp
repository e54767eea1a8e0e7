/*
 * Encodes and decodes the few MQTT packets the bench uses. Each builder assembles a body and hands
 * it to packet(), which prepends the type-and-flags byte and the variable-length remaining length.
 * FrameCutter does the reverse over a received stream, yielding views whose bodies connAckCode and
 * parsePublish then read.
 */
#include "bench/common/MqttPackets.h"

namespace bench::mqtt {

namespace {

void appendU16(QByteArray& out, uint16_t v)
{
    out.append(char(v >> 8));
    out.append(char(v & 0xFF));
}

void appendString(QByteArray& out, QByteArrayView s)
{
    appendU16(out, uint16_t(s.size()));
    out.append(s);
}

// [type << 4 | flags][remaining length, 7 bits a byte, low group first][body]
QByteArray packet(uint8_t type, uint8_t flags, const QByteArray& body)
{
    QByteArray out;
    out.reserve(body.size() + 5);
    out.append(char((type << 4) | (flags & 0x0F)));
    // The length uses seven bits per byte, low group first, with the high bit set while more bytes
    // follow: a 200-byte body gives 0xC8 0x01. The reserve of 5 covers the first byte plus at most
    // four length bytes.
    auto remaining = uint32_t(body.size());
    do {
        uint8_t digit = remaining % 128;
        remaining /= 128;
        if (remaining > 0)
            digit |= 0x80;
        out.append(char(digit));
    } while (remaining > 0);
    out.append(body);
    return out;
}

} // namespace

QByteArray buildConnect(QByteArrayView clientId, uint16_t keepAliveSeconds)
{
    QByteArray body;
    appendString(body, "MQTT");
    body.append(char(4));    // protocol level 3.1.1
    body.append(char(0x02)); // clean session
    appendU16(body, keepAliveSeconds);
    appendString(body, clientId);
    return packet(Connect, 0, body);
}

QByteArray buildPublish(QByteArrayView topic, QByteArrayView payload)
{
    QByteArray body;
    body.reserve(2 + topic.size() + payload.size());
    appendString(body, topic);
    body.append(payload);
    return packet(Publish, 0, body);
}

QByteArray buildSubscribe(uint16_t packetId, QByteArrayView filter, uint8_t qos)
{
    QByteArray body;
    appendU16(body, packetId);
    appendString(body, filter);
    body.append(char(qos));
    return packet(Subscribe, 0x02, body); // the reserved flags of SUBSCRIBE
}

QByteArray buildPingReq() { return packet(PingReq, 0, {}); }
QByteArray buildDisconnect() { return packet(Disconnect, 0, {}); }

QByteArray uplinkTopic(QByteArrayView id)
{
    QByteArray topic("dtu/");
    topic.append(id);
    topic.append("/up");
    return topic;
}

std::optional<Frame> FrameCutter::next()
{
    const qsizetype left = stream_.size() - offset_;
    // The first byte and at least one length byte must be present.
    if (bad_ || left < 2)
        return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(stream_.data() + offset_);
    uint32_t remaining = 0;
    qsizetype header = 1;
    for (int shift = 0;; shift += 7) {
        // Running out of bytes in the middle of the length returns nothing and leaves bad_ unset,
        // so a longer stream can be tried later. Only a fifth length byte, once present, marks the
        // stream bad.
        if (header >= left)
            return std::nullopt;
        if (shift > 21) {
            bad_ = true; // more than four length bytes
            return std::nullopt;
        }
        const uint8_t digit = p[header++];
        remaining |= uint32_t(digit & 0x7F) << shift;
        if (!(digit & 0x80))
            break;
    }
    // An incomplete body leaves offset_ unchanged, so rest() still starts at this packet.
    if (left - header < qsizetype(remaining))
        return std::nullopt;
    Frame f;
    f.type = p[0] >> 4;
    f.flags = p[0] & 0x0F;
    f.body = stream_.sliced(offset_ + header, qsizetype(remaining));
    offset_ += header + qsizetype(remaining);
    return f;
}

std::optional<uint8_t> connAckCode(QByteArrayView body)
{
    if (body.size() != 2)
        return std::nullopt;
    // The body is the acknowledge-flags byte followed by the return code.
    return uint8_t(body[1]);
}

std::optional<PublishView> parsePublish(uint8_t flags, QByteArrayView body)
{
    if (body.size() < 2)
        return std::nullopt;
    // The topic length is big-endian. QoS 1 or 2 in flag bits 1-2 adds a 2-byte packet identifier.
    // A topic longer than the body gives nothing, and the payload is whatever follows, possibly
    // empty.
    const qsizetype topicLength = (qsizetype(uint8_t(body[0])) << 8) | uint8_t(body[1]);
    qsizetype at = 2 + topicLength;
    if ((flags >> 1) & 0x03)
        at += 2; // QoS 1 or 2 carry a packet identifier
    if (at > body.size())
        return std::nullopt;
    return PublishView{body.sliced(2, topicLength), body.sliced(at)};
}

} // namespace bench::mqtt
