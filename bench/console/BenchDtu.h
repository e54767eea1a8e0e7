#pragma once
#include <QByteArray>
#include <cstdint>
#include <optional>

// One DTU of the console benchmark on a blocking TCP socket to the
// console's service port, made by the link protocol's own builders. Used
// from one thread at a time (a generator thread, not the console's).
class BenchDtu {
public:
    explicit BenchDtu(QByteArray id);
    ~BenchDtu();
    BenchDtu(const BenchDtu&) = delete;
    BenchDtu& operator=(const BenchDtu&) = delete;

    const QByteArray& id() const { return id_; }

    bool connectTo(uint16_t port);
    // Sends the full login and waits for the center's accepting reply.
    bool login(const QByteArray& password, int timeoutMs);
    // Writes every byte, blocking while the console does not read.
    bool writeAll(const QByteArray& bytes);
    // Waits for the next packet of `type` from the center, skipping others.
    std::optional<QByteArray> waitPacket(quint8 type, int timeoutMs);

    // The framed heartbeat, and `count` framed data packets of `payload`.
    QByteArray heartbeat() const;
    static QByteArray dataPackets(const QByteArray& payload, int count);

private:
    QByteArray id_;
    int fd_ = -1;
    QByteArray stream_; // center bytes not yet a whole frame
};
