#pragma once
// A DTU played by a test over loopback: it sends raw or framed packets and
// collects what the center sends back, cut into packets.
#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/LoginPacket.h"
#include "engine/protocol/TcpFraming.h"
#include "platform/net/TcpClient.h"
#include "platform/net/UdpEndpoint.h"
#include "support/LoopWait.h"

#include <QByteArray>
#include <QList>
#include <functional>

namespace quoritest {

class ScriptedTcpDtu {
public:
    ScriptedTcpDtu()
    {
        client.onConnected = [this] { connected = true; };
        client.onDisconnected = [this] { closedByPeer = true; };
        client.onError = [this](int) { closedByPeer = true; };
        client.onRead = [this](const QByteArray& d) {
            raw += d;
            stream += d;
            TcpFrameCutter cutter(stream, MaxFramedPacketLength);
            for (TcpFrameStep s = cutter.next(); s.kind == TcpFrameStep::Packet; s = cutter.next())
                packets << s.packet;
            stream = cutter.remainder();
            if (onPackets)
                onPackets();
        };
    }

    bool connect(int port)
    {
        client.connectTo("127.0.0.1", uint16_t(port));
        return waitUntil([this] { return connected || closedByPeer; }) && connected;
    }
    void sendRaw(const QByteArray& bytes) { client.send(bytes); }
    void send(const QByteArray& packet) { client.send(FramePacket(packet)); }

    // Logs in with a login of the given length (15 to 127 bytes).
    void login(const QByteArray& id, const QByteArray& pwd, qsizetype length = LoginLayout::FullLength,
               quint32 counterA = 0, quint32 counterB = 0, const QByteArray& identity = {},
               const QByteArray& version = {}, const QByteArray& extra = {})
    {
        LoginPacketFields f;
        f.id = id;
        f.password = pwd;
        f.ownAddress = {10, 1, 2, 3};
        f.ownPort = 5001;
        f.phone = "13800000000";
        f.heartbeatInterval = 60;
        f.identity = identity;
        f.counterA = counterA;
        f.counterB = counterB;
        f.version = version;
        f.extraInfo = extra;
        send(BuildLoginPacket(f, length));
    }

    // Waits for the next packet from the center and takes it.
    bool next(QByteArray& packet, int ms = 3000)
    {
        if (!waitUntil([this] { return !packets.isEmpty(); }, ms))
            return false;
        packet = packets.takeFirst();
        return true;
    }
    bool waitClosed(int ms = 3000) { return waitUntil([this] { return closedByPeer; }, ms); }

    quori::net::TcpClient client;
    bool connected = false;
    bool closedByPeer = false;
    QByteArray raw;           // every byte received
    QByteArray stream;        // bytes not yet cut into packets
    QList<QByteArray> packets; // packets not yet taken
    // Called after new packets joined `packets` (a test double that answers
    // them takes them there).
    std::function<void()> onPackets;
};

class ScriptedUdpDtu {
public:
    ScriptedUdpDtu()
    {
        endpoint.bind(0, "127.0.0.1");
        endpoint.onDatagram = [this](const QByteArray& d, const QString&, uint16_t) { datagrams << d; };
    }
    void send(const QByteArray& packet) { endpoint.sendTo("127.0.0.1", uint16_t(port), packet); }
    void login(const QByteArray& id, const QByteArray& pwd, qsizetype length = LoginLayout::ThroughPhoneLength)
    {
        LoginPacketFields f;
        f.id = id;
        f.password = pwd;
        f.phone = "13900000000";
        send(BuildLoginPacket(f, length));
    }
    bool next(QByteArray& datagram, int ms = 3000)
    {
        if (!waitUntil([this] { return !datagrams.isEmpty(); }, ms))
            return false;
        datagram = datagrams.takeFirst();
        return true;
    }

    quori::net::UdpEndpoint endpoint;
    int port = 0; // the center's service port
    QList<QByteArray> datagrams;
};

} // namespace quoritest
