// Remote replies end to end on loopback: checks, stored replies, decoded
// extension reports and the order of the host's events.
#include "OnlineDtuFixture.h"

#include "engine/protocol/CenterPackets.h"

using quoritest::ScriptedTcpDtu;
using quoritest::ScriptedUdpDtu;

namespace {

struct RemoteReplyTest : OnlineDtuFixture {
    // The default password matches the fixture. Passing another one builds a reply the engine
    // should refuse.
    QByteArray reply(RemoteType type, const char* payloadHex, const QByteArray& password = "123456")
    {
        return BuildRemotePacket(type, id, password, hexBytes(payloadHex));
    }
    QByteArray stored(int type)
    {
        QByteArray out;
        // The return value is ignored, and the result is empty when nothing of that type is
        // stored.
        engine().TakeRemoteReply(id, type, 4096, out);
        return out;
    }
    void loginTcpWithVersion(ScriptedTcpDtu& dtu, const QByteArray& version)
    {
        ASSERT_TRUE(dtu.connect(servicePort()));
        dtu.login(id, pwd, LoginLayout::FullLength, 0, 0, {}, version);
        QByteArray answer;
        ASSERT_TRUE(dtu.next(answer));
        ASSERT_TRUE(waitForLine("Login ABC00001 123456 0"));
        // The login's events are cleared so a test sees only the events its own packets cause.
        events.lines.clear();
    }
};

} // namespace

TEST_F(RemoteReplyTest, ConfigReplyIsStoredThenReportedInOrder)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    // LastUpdate is zeroed so the check below shows that a reply refreshes it.
    channel()->LastUpdate = 0;
    dtu.send(reply(rtConfig, "E0000003"));
    ASSERT_TRUE(waitForLine("RemoteX ABC00001 16 e0 00 00 03"));
    // CfgReturn comes first with the payload length, then Remote with the length and type, then
    // RemoteX with the bytes in lower-case hex.
    EXPECT_EQ(events.lines, QStringList({"CfgReturn ABC00001 4", "Remote ABC00001 4 16",
                                         "RemoteX ABC00001 16 e0 00 00 03"}));
    EXPECT_GT(channel()->LastUpdate, 0);
    EXPECT_EQ(engine().RemoteReplyLen(id, rtConfig), 4);
    EXPECT_EQ(stored(rtConfig), hexBytes("E0000003"));
    // Taking the reply empties its slot, so the length drops to 0.
    EXPECT_EQ(engine().RemoteReplyLen(id, rtConfig), 0);
}

TEST_F(RemoteReplyTest, ConfigReplyF0IsAlsoAPortSwitchResult)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    dtu.send(reply(rtConfig, "F0"));
    ASSERT_TRUE(waitForLine("RemoteX ABC00001 16 f0"));
    // A bare F0 configuration reply also fires EXPComCtr with 0, between CfgReturn and Remote.
    EXPECT_EQ(events.lines, QStringList({"CfgReturn ABC00001 1", "EXPComCtr ABC00001 0", "Remote ABC00001 1 16",
                                         "RemoteX ABC00001 16 f0"}));
}

TEST_F(RemoteReplyTest, ANewerReplyOfATypeReplacesTheUnreadOne)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    dtu.send(reply(rtUpgrade, "01"));
    dtu.send(reply(rtUpgrade, "F1AA"));
    dtu.send(reply(rtExpansion, "19"));
    ASSERT_TRUE(waitForLine("RemoteX ABC00001 32 19"));
    // Both upgrade replies arrive before any read, so only the newer F1AA is kept. Each type has
    // its own slot.
    EXPECT_EQ(stored(rtUpgrade), hexBytes("F1AA"));
    EXPECT_EQ(stored(rtExpansion), hexBytes("19"));
    EXPECT_EQ(stored(rtConfig), QByteArray());
    // Replies of type 17 fire no configuration event.
    EXPECT_FALSE(events.lines.join('\n').contains("CfgReturn"));
}

TEST_F(RemoteReplyTest, IoReportOfFiveBytesIsReportedOfSixIsOnlyStored)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    dtu.send(reply(rtExpansion, "0400030001"));
    ASSERT_TRUE(waitForLine("RemoteX ABC00001 32 04 00 03 00 01"));
    // Code 04 is port 1, as in the command table, and the two 16-bit values follow: 0003 gives 3
    // and 0001 gives 1.
    EXPECT_EQ(events.lines, QStringList({"EXPIO ABC00001 1 3 1", "Remote ABC00001 5 32",
                                         "RemoteX ABC00001 32 04 00 03 00 01"}));
    events.lines.clear();

    // With a sixth byte, no event fires at all, not even Remote or RemoteX, but the reply is still
    // stored.
    dtu.send(reply(rtExpansion, "040003000100"));
    // There is no event line to wait for here, so a sync is used before checking that none fired.
    syncTcp(dtu);
    EXPECT_TRUE(events.lines.isEmpty()) << events.lines.join('\n').toStdString();
    EXPECT_EQ(stored(rtExpansion), hexBytes("040003000100"));
}

TEST_F(RemoteReplyTest, VersionWithBlankCapitalAShiftsTheCodesOverTcp)
{
    ScriptedTcpDtu dtu;
    loginTcpWithVersion(dtu, "BVT E1.2 A");
    // With the shifted codes, 02 decodes as port 1, where a plain login would use 04.
    dtu.send(reply(rtExpansion, "0200010000"));
    ASSERT_TRUE(waitForLine("EXPIO ABC00001 1 1 0"));
    // The host still sees the payload as sent.
    EXPECT_TRUE(waitForLine("RemoteX ABC00001 32 02 00 01 00 00"));
}

TEST_F(RemoteReplyTest, DIAlarmPairsFireWithOneTimeText)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    dtu.send(reply(rtExpansion, "0601010200FF"));
    ASSERT_TRUE(waitForLine("Remote ABC00001 6 32"));
    ASSERT_GE(events.lines.size(), 2);
    const QString first = events.lines[0], second = events.lines[1];
    ASSERT_TRUE(first.startsWith("DIAlarm ABC00001 1 1 ")) << first.toStdString();
    ASSERT_TRUE(second.startsWith("DIAlarm ABC00001 2 0 ")) << second.toStdString();
    // Both alarm events of one report carry the same time text.
    const QString time = first.mid(QString("DIAlarm ABC00001 1 1 ").size());
    EXPECT_FALSE(time.isEmpty());
    EXPECT_EQ(second.mid(QString("DIAlarm ABC00001 2 0 ").size()), time);
}

TEST_F(RemoteReplyTest, AnalogueBlockAndListValues)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    const auto record = [](int raw, int kind) {
        // Each record is 16 bytes: the raw value big-endian in bytes 0–1, the kind in byte 2 and
        // zeros after.
        QByteArray rec(16, '\0');
        rec[0] = char(raw >> 8);
        rec[1] = char(raw);
        rec[2] = char(kind);
        return rec;
    };
    const QByteArray block = hexBytes("160103") + record(0x0100, 0) + record(0x03FF, 1) + record(0, 2) + hexBytes("0005");
    dtu.send(BuildRemotePacket(rtExpansion, id, pwd, block));
    dtu.send(reply(rtExpansion, "18010400"));
    ASSERT_TRUE(waitForLine("Remote ABC00001 4 32"));
    const QStringList expected = {"ADValue ABC00001 1 256 0 6.882", "ADValue ABC00001 2 1023 3.3 0",
                                  "EXPIO ABC00001 1 4 5", QString("Remote ABC00001 %1 32").arg(block.size())};
    // The third record, of kind 2, adds no ADValue line. The trailing 0005 becomes the EXPIO event
    // for port 1.
    EXPECT_EQ(events.lines.mid(0, 4), expected);
    // The line at index 4, between the two reports, is skipped. The list report carries 0x0400,
    // which is 1024, for channel 1.
    EXPECT_EQ(events.lines.mid(5, 2), QStringList({"ADValue ABC00001 1 1024 6.6 27.5", "Remote ABC00001 4 32"}));
}

TEST_F(RemoteReplyTest, SecondPortDataOverTcpBecomesThePendingData)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    dtu.send(reply(rtExpansion, "104142"));
    ASSERT_TRUE(waitForLine("RemoteX ABC00001 32 41 42"));
    EXPECT_EQ(events.lines, QStringList({"EXPComData ABC00001 2 41 42", "Remote ABC00001 2 32",
                                         "RemoteX ABC00001 32 41 42"}));
    // Over TCP the port-2 bytes, without the 10 code, become pending data and count as one read.
    EXPECT_EQ(channel()->ReadCount, 1u);
    EXPECT_EQ(pending(), QByteArray("AB"));
    // The stored reply keeps the code.
    EXPECT_EQ(stored(rtExpansion), hexBytes("104142"));
}

TEST_F(RemoteReplyTest, OverUdpSecondPortDataIsAnEventOnlyAndThePortFollowsTheSender)
{
    ScriptedUdpDtu dtu;
    loginUdp(dtu);
    ScriptedUdpDtu movedPort; // same address, another port (a NAT rebinding)
    // A fresh socket sends to the service port from a new local port.
    movedPort.port = servicePort();
    movedPort.send(reply(rtExpansion, "104142"));
    ASSERT_TRUE(waitForLine("RemoteX ABC00001 32 41 42"));
    EXPECT_EQ(events.lines.first(), "EXPComData ABC00001 2 41 42");
    EXPECT_EQ(channel()->PeerPort, movedPort.endpoint.localPort());
    EXPECT_EQ(pending(), QByteArray());
    // Over UDP the same data fires only the event: no pending data and no read counted.
    EXPECT_EQ(channel()->ReadCount, 0u);
}

TEST_F(RemoteReplyTest, WrongPasswordChangesNothingAndFiresNothing)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    dtu.send(reply(rtConfig, "F0", "654321"));
    dtu.send(reply(rtExpansion, "104142", "654321"));
    syncTcp(dtu);
    EXPECT_TRUE(events.lines.isEmpty()) << events.lines.join('\n').toStdString();
    EXPECT_EQ(engine().RemoteReplyLen(id, rtConfig), 0);
    EXPECT_EQ(engine().RemoteReplyLen(id, rtExpansion), 0);
    EXPECT_EQ(engine().PendingDataLen(id), 0);
    // A reply with the wrong password also gets no answer back to the DTU.
    EXPECT_TRUE(dtu.packets.isEmpty());
}

TEST_F(RemoteReplyTest, UnknownOrNotLoggedInSendersAreTurnedAway)
{
    ScriptedTcpDtu stranger;
    ASSERT_TRUE(stranger.connect(servicePort()));
    stranger.send(BuildRemotePacket(rtConfig, "NOSUCH01", pwd, hexBytes("F0")));
    ASSERT_TRUE(waitForLine("SysError -1 没有这个DTU! NOSUCH01"));

    ScriptedTcpDtu notLoggedIn;
    ASSERT_TRUE(notLoggedIn.connect(servicePort()));
    // The registered ID has not logged in on any connection in this test, so the engine asks it to
    // log in again.
    notLoggedIn.send(reply(rtConfig, "F0"));
    QByteArray answer;
    ASSERT_TRUE(notLoggedIn.next(answer));
    EXPECT_EQ(answer, BuildReloginRequest(id));
    EXPECT_TRUE(waitForLine("SysError -1 收到未知的心跳包，DTU并未登陆，要求重新登陆! ABC00001"));
    EXPECT_EQ(engine().RemoteReplyLen(id, rtConfig), 0);
}

TEST_F(RemoteReplyTest, HostMayRemoveTheDtuFromInsideTheFirstEvent)
{
    struct RemovingSink : RecordingEvents {
        TDataCenter* engine = nullptr;
        void OnCfgReturn(const QByteArray& id, int len) override
        {
            RecordingEvents::OnCfgReturn(id, len);
            // The DTU is removed from inside the first event of the reply.
            engine->RemoveDTU(id);
        }
    } sink;
    sink.engine = &engine();
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    // The sink is installed only after login, so the login's events go to the usual recorder.
    control.setEvents(&sink);
    // A configuration reply with code 10 gives a CfgReturn of length 3 and is also decoded as
    // port-2 data.
    dtu.send(reply(rtConfig, "104142"));
    ASSERT_TRUE(quoritest::waitUntil([&] { return sink.lines.size() >= 4; }));
    // The regular recorder is restored before the local sink goes out of scope.
    control.setEvents(&events);
    sink.lines.removeAll("Disconnect ABC00001"); // the removal closes the link
    // The events after the removed DTU's first event are still delivered, in the usual order.
    EXPECT_EQ(sink.lines.mid(0, 4), QStringList({"CfgReturn ABC00001 3", "EXPComData ABC00001 2 41 42",
                                                 "Remote ABC00001 2 16", "RemoteX ABC00001 16 41 42"}));
    EXPECT_EQ(engine().FindDTU(id), nullptr);
}
