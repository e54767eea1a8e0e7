#pragma once
// A data center played by a test: it takes one TCP connection, cuts what
// arrives into packets, accepts every login and sends what the test asks.
// It can stop reading, as a stalled center does, to see what the window
// does while its writes pile up.
#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/TcpFraming.h"
#include "support/PortHolder.h"

#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

class FakeCenter {
public:
    FakeCenter()
    {
        // The port stays the center's while it pauses: nobody else can
        // take it before resume() listens on it again.
        port_ = holder_.port();
        server.listen(QHostAddress::LocalHost, port_);
        // Small kernel buffers (inherited by the accepted connection): a
        // center that stops reading stalls the sender after a few packets.
        const int small = 4096;
        ::setsockopt(int(server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            connection = server.nextPendingConnection();
            stream.clear();
            ++connections;
            QObject::connect(connection, &QTcpSocket::readyRead, [this, c = connection] { read(c); });
        });
    }
    quint16 port() const { return port_; }
    // Stops taking connections and drops the current one; resume() takes
    // them again on the same port.
    void pause()
    {
        server.close();
        if (connection)
            connection->abort();
    }
    bool resume() { return server.listen(QHostAddress::LocalHost, port_); }
    // Leaves what arrives in the kernel, which soon stops the sender.
    void stopReading()
    {
        stalled_ = true;
        if (connection)
            connection->setReadBufferSize(1);
    }
    void resumeReading()
    {
        stalled_ = false;
        if (connection) {
            connection->setReadBufferSize(0);
            read(connection);
        }
    }
    void send(const QByteArray& packet) { connection->write(FramePacket(packet)); }
    void sendRaw(const QByteArray& bytes) { connection->write(bytes); }

    // Packets other than logins, in arrival order.
    QList<QByteArray> packets;
    int logins = 0;
    int connections = 0;
    QTcpSocket* connection = nullptr;

private:
    void read(QTcpSocket* c)
    {
        if (stalled_)
            return;
        stream += c->readAll();
        TcpFrameCutter cutter(stream, MaxFramedPacketLength);
        for (TcpFrameStep s = cutter.next(); s.kind == TcpFrameStep::Packet; s = cutter.next()) {
            if (quint8(s.packet.at(0)) == ptLogin) {
                ++logins;
                c->write(FramePacket(BuildTcpLoginAccepted(s.packet.mid(1, 8), 0, 0)));
            } else {
                packets << s.packet;
            }
        }
        stream = cutter.remainder();
    }

    quoritest::PortHolder holder_;
    QTcpServer server;
    quint16 port_ = 0;
    QByteArray stream;
    bool stalled_ = false;
};
