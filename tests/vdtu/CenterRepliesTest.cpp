// The window against a center played by the test, for exact bytes on the
// wire and replies the real center only sends in rare situations.
#include "FakeCenter.h"
#include "VdtuFixture.h"

#include <QCheckBox>
#include <QTimer>

using quoritest::waitUntil;

struct CenterRepliesTest : ::testing::Test, FormDriver {
    FakeCenter center;
    ScriptedPrompts prompts;
    ScopedPrompts scoped{prompts};
    TForm1 window;

    void SetUp() override
    {
        form = &window;
        setText("Edit2", QString::number(center.port()));
        click("btlogon");
        ASSERT_TRUE(waitUntil([&] { return form->IsLoggedIn(); }));
    }
};

TEST_F(CenterRepliesTest, FramesSplitAndJoinedAcrossReadsAreAllRouted)
{
    const QByteArray beat = FramePacket(BuildHeartbeatAccepted("bvgprs01"));
    const QByteArray data = FramePacket(BuildDataPacket(ptData, "xyz"));
    const QByteArray empty("\x00\x00", 2); // a frame of length 0 is skipped
    const QByteArray stream = empty + beat + data;
    center.sendRaw(stream.left(1));
    quoritest::pump(50);
    center.sendRaw(stream.mid(1, 7));
    quoritest::pump(50);
    center.sendRaw(stream.mid(8));
    EXPECT_TRUE(waitMemo1(QStringLiteral(" 收到中心给COM1数据:xyz")));
    EXPECT_TRUE(memo1().contains(QStringLiteral(" 心跳成功")));
}

TEST_F(CenterRepliesTest, HeartbeatRepliesAndRequestsToLogInAgain)
{
    center.send(BuildReloginRequest("bvgprs01"));
    EXPECT_TRUE(waitMemo1(QStringLiteral(" 心跳失败")));
    center.send(BuildAnonymousReloginRequest());
    EXPECT_TRUE(waitMemo1(QStringLiteral("\n数据发送失败，中心要求重新登陆")));
    // Only a line: the window stays logged in and does not log in again.
    quoritest::pump(100);
    EXPECT_TRUE(form->IsLoggedIn());
    EXPECT_EQ(center.logins, 1);
}

TEST_F(CenterRepliesTest, PingsAndShortRepliesAreIgnored)
{
    center.send(BuildPing("bvgprs01", "704918"));
    center.send(QByteArray("\x01", 1));             // login reply without ID and status
    center.send(QByteArray("\x02" "bvgprs01", 9)); // heartbeat reply without status
    center.send(BuildDataPacket(ptData, "end"));
    EXPECT_TRUE(waitMemo1(QStringLiteral("数据:end")));
    EXPECT_TRUE(center.packets.isEmpty()); // no ping reply
    EXPECT_FALSE(memo1().contains(QStringLiteral("心跳")));
}

TEST_F(CenterRepliesTest, TcpDataCarriesNoIdAndHexPairsBecomeBytes)
{
    w<QCheckBox>("cbHex")->setChecked(true);
    w<QPlainTextEdit>("edit6")->setPlainText("41424");
    click("btData");
    ASSERT_TRUE(waitUntil([&] { return center.packets.size() == 1; }));
    EXPECT_EQ(center.packets[0], QByteArray("ZAB"));
}

TEST_F(CenterRepliesTest, PacketTheLengthFieldCannotHoldIsNotSent)
{
    w<QPlainTextEdit>("edit6")->setPlainText(QString(70000, u'a'));
    click("btData");
    EXPECT_TRUE(memo1().contains(QStringLiteral("数据包太长，无法发送!")));
    w<QPlainTextEdit>("edit6")->setPlainText("ok");
    click("btData");
    ASSERT_TRUE(waitUntil([&] { return !center.packets.isEmpty(); }));
    // Nothing of the long packet reached the center ahead of this one.
    EXPECT_EQ(center.packets, QList<QByteArray>{QByteArray("Zok")});
}

TEST_F(CenterRepliesTest, LogoutDuringARepeatedSendStopsIt)
{
    w<QComboBox>("ComboBox2")->setCurrentText("100");
    w<QPlainTextEdit>("edit6")->setPlainText("r");
    QTimer::singleShot(50, form, [this] { click("btlogout"); });
    click("btData");
    ASSERT_TRUE(waitUntil([&] { return !center.packets.isEmpty() && center.packets.last().at(0) == ptLogout; }));
    const qsizetype dataPackets = center.packets.size() - 1;
    EXPECT_GT(dataPackets, 0);
    EXPECT_LT(dataPackets, 100);
}

// The center closing the link ends the login with it; a link the window
// closes itself leaves it logged in, and its next packet finds no link.
TEST_F(CenterRepliesTest, ALinkTheCenterClosesLogsOutOneTheWindowClosesDoesNot)
{
    center.connection->disconnectFromHost();
    EXPECT_TRUE(waitMemo1(QStringLiteral("中心断开连接")));
    EXPECT_TRUE(waitUntil([&] { return !form->IsLoggedIn(); }));
    EXPECT_FALSE(enabled("btBeat"));

    click("btlogon");
    ASSERT_TRUE(waitUntil([&] { return form->IsLoggedIn(); }));
    click("Button1"); // the hidden button that closes the connection
    EXPECT_TRUE(form->IsLoggedIn());
    click("btBeat");
    EXPECT_TRUE(memo1().endsWith(QStringLiteral("服务器连接失败!")));
}
