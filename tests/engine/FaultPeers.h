#pragma once
// The fault tests' check that a DTU not at fault got all of its packets and
// events in order.
#include "EngineFixture.h"

#include "LoopbackPeer.h"

#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"

namespace quoritest {

// A DTU that is not at fault: it sends numbered data up, the host sends
// numbered data down to it, and afterwards both directions must be whole
// and in order.
class Witness {
public:
    explicit Witness(QByteArray dtuId, int receiveBuffer = 0) : id(std::move(dtuId)), receiveBuffer_(receiveBuffer) {}

    const QByteArray id;
    const QByteArray password = "wpass1";

    std::unique_ptr<LoopbackPeer> link;
    QByteArray stream;          // received bytes not yet cut into packets
    QList<QByteArray> packets;  // the center's packets, as received
    quint32 sentUp = 0;
    int sentDown = 0;

    // Connects, logs in and takes the login reply.
    bool logIn(int port)
    {
        link = std::make_unique<LoopbackPeer>(receiveBuffer_);
        stream.clear();
        packets.clear();
        if (!link->connect(port) || !link->login(id, password) || !takePackets(1))
            return false;
        return packets.takeFirst().left(LinkLayout::ReplyLength) == BuildUdpLoginAccepted(id);
    }
    static QByteArray upPayload(const QByteArray& id, quint32 n) { return id + "-up-" + QByteArray::number(n); }
    static QByteArray downPayload(const QByteArray& id, int n) { return id + "-down-" + QByteArray::number(n); }

    bool sendUp()
    {
        ++sentUp;
        return link->sendPacket(BuildTcpSeqData(sentUp, upPayload(id, sentUp)));
    }
    void sendDown(TDataCenter& engine)
    {
        const QByteArray payload = downPayload(id, ++sentDown);
        engine.SendToDTU(id, payload, int(payload.size()));
    }
    // Reads (running the loop) until `count` packets arrived or the time is up.
    bool takePackets(qsizetype count, int ms = 10000)
    {
        return waitUntil([&] {
            stream += link->readAvailable();
            packets += CutPackets(stream, &stream);
            return packets.size() >= count;
        }, ms);
    }

    // The events the host must have seen of this DTU, given the sequence
    // numbers of the data that reached the center.
    QStringList expectedEvents(quint32 first, quint32 last) const
    {
        QStringList lines;
        for (quint32 n = first; n <= last; ++n) {
            const QByteArray p = upPayload(id, n);
            lines << QString("Data %1 %2").arg(QString::fromLatin1(id)).arg(p.size());
            lines << "DataX " + QString::fromLatin1(id) + " " + QString::fromLatin1(p.toHex(' '));
        }
        return lines;
    }
    QList<QByteArray> expectedDown(int first, int last) const
    {
        QList<QByteArray> out;
        for (int n = first; n <= last; ++n)
            out << BuildDataPacket(ptData, downPayload(id, n));
        return out;
    }

private:
    int receiveBuffer_;
};

// The host's lines that name the DTU.
inline QStringList linesOf(const RecordingEvents& events, const QByteArray& id)
{
    QStringList out;
    for (const QString& line : events.lines)
        if (line.contains(QString::fromLatin1(id)))
            out << line;
    return out;
}

} // namespace quoritest
