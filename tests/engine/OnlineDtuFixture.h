#pragma once
#include "EngineFixture.h"
#include "support/LoopWait.h"
#include "support/ScriptedDtu.h"

// A running service with DTU ABC00001 registered, and scripted DTUs that
// log it in over TCP or UDP on loopback.
struct OnlineDtuFixture : ControlFixture {
    const QByteArray id = "ABC00001";
    const QByteArray pwd = "123456";

    void SetUp() override
    {
        ControlFixture::SetUp();
        ASSERT_EQ(engine().RegisterDTU(id, pwd), 0);
        ASSERT_EQ(control.StartService(0), 0);
    }

    TDTUChannel* channel() { return engine().FindDTU(id); }

    // Connects and logs in; takes the login reply and the login event.
    void loginTcp(quoritest::ScriptedTcpDtu& dtu)
    {
        ASSERT_TRUE(dtu.connect(servicePort()));
        dtu.login(id, pwd);
        QByteArray reply;
        ASSERT_TRUE(dtu.next(reply));
        ASSERT_EQ(reply.left(10), BuildUdpLoginAccepted(id));
        ASSERT_TRUE(waitForLine("Login ABC00001 123456 0"));
        events.lines.clear();
    }

    void loginUdp(quoritest::ScriptedUdpDtu& dtu)
    {
        dtu.port = servicePort();
        dtu.login(id, pwd);
        QByteArray reply;
        ASSERT_TRUE(dtu.next(reply));
        ASSERT_EQ(reply, BuildUdpLoginAccepted(id));
        ASSERT_TRUE(waitForLine("Login ABC00001 123456 0"));
        events.lines.clear();
    }

    bool waitForLine(const QString& line)
    {
        return quoritest::waitUntil([&] { return events.lines.contains(line); });
    }

    // Everything sent before it on the same link has been handled once the
    // center has answered a heartbeat: the way to see that a packet fired
    // nothing. The marker's own line is dropped.
    void syncTcp(quoritest::ScriptedTcpDtu& dtu)
    {
        const qsizetype before = dtu.packets.size();
        dtu.send(BuildHeartbeat(id));
        ASSERT_TRUE(waitForLine("Beat ABC00001"));
        events.lines.removeAll("Beat ABC00001");
        ASSERT_TRUE(quoritest::waitUntil([&] { return dtu.packets.size() > before; }));
        dtu.packets.removeLast();
    }
    void syncUdp(quoritest::ScriptedUdpDtu& dtu)
    {
        dtu.send(BuildHeartbeat(id));
        ASSERT_TRUE(waitForLine("Beat ABC00001"));
        events.lines.removeAll("Beat ABC00001");
        QByteArray reply;
        ASSERT_TRUE(dtu.next(reply));
        ASSERT_EQ(reply, BuildHeartbeatAccepted(id));
    }

    QByteArray pending()
    {
        QByteArray out;
        engine().TakePendingData(id, 4096, out);
        return out;
    }
};

inline QByteArray hexBytes(const char* text)
{
    return QByteArray::fromHex(text);
}
