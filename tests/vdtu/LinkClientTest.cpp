// The window against the real control: what the operator's buttons do on
// both transports, and what the center sends down.
#include "VdtuFixture.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTcpServer>

using quoritest::waitUntil;

using LinkClientTest = ControlFormFixture;

TEST_F(LinkClientTest, StartsLoggedOutWithTheDefaultSettings)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Brevant科技 虚拟DTU V3.2"));
    EXPECT_TRUE(enabled("btlogon"));
    for (const char* b : {"btBeat", "btData", "btlogout", "btAlarm", "btSendFile", "btStopSend"})
        EXPECT_FALSE(enabled(b)) << b;
    EXPECT_EQ(w<QLineEdit>("Edit9")->text(), QStringLiteral("bvgprs01"));
    EXPECT_EQ(w<QLineEdit>("Edit10")->text(), QStringLiteral("704918"));
    EXPECT_EQ(w<QComboBox>("ComboBox1")->currentText(), QStringLiteral("TCP"));
    EXPECT_EQ(w<QComboBox>("ComboBox2")->currentText(), QStringLiteral("1"));
    EXPECT_TRUE(w<QCheckBox>("CKCOM1")->isChecked());
    EXPECT_TRUE(w<QCheckBox>("cbReceive")->isChecked());
    EXPECT_FALSE(w<QWidget>("Button1")->isVisibleTo(form));
    EXPECT_EQ(panel(), QStringLiteral("发：0,收：0"));
    for (const char* timer : {"Timer1", "Timer2", "ClientSocket1", "NMUDP1", "XModem1"})
        EXPECT_NE(form->findChild<QObject*>(timer), nullptr) << timer;
}

// The whole exchange of one session, on each transport.
class LinkSessionTest : public ControlFormFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(LinkSessionTest, LoginBeatDataAlarmLogout)
{
    const QString protocol = GetParam();
    ASSERT_TRUE(login(protocol)) << memo1().toStdString();
    EXPECT_TRUE(memo1().contains(QStringLiteral(" 登陆成功")));
    EXPECT_TRUE(events.lines.contains("Login bvgprs01 704918 0")) << events.lines.join('\n').toStdString();
    EXPECT_FALSE(enabled("btlogon"));

    click("btBeat");
    EXPECT_TRUE(waitMemo1(QStringLiteral(" 心跳成功"))) << memo1().toStdString();
    EXPECT_TRUE(events.lines.contains("Beat bvgprs01"));

    w<QPlainTextEdit>("edit6")->setPlainText("hello");
    click("btData");
    EXPECT_TRUE(waitUntil([&] { return events.com1.size() == 1; }));
    EXPECT_EQ(events.allCom1(), QByteArray("hello"));
    EXPECT_TRUE(memo1().contains(QStringLiteral(" 发送数据,内容:hello[1次]")));

    w<QCheckBox>("cbHex")->setChecked(true);
    w<QPlainTextEdit>("edit6")->setPlainText("313");
    w<QCheckBox>("CKCOM2")->setChecked(true);
    click("btData");
    EXPECT_TRUE(waitUntil([&] { return events.com1.size() == 2 && events.com2.size() == 1; }));
    EXPECT_EQ(events.com1.value(1), QByteArray("1"));
    EXPECT_EQ(events.com2.value(0), QByteArray("1"));
    EXPECT_EQ(panel(), QStringLiteral("发：7,收：0"));

    click("btAlarm");
    EXPECT_TRUE(waitUntil([&] { return events.lines.contains("Alarm bvgprs01 1"); }));

    click("btlogout");
    EXPECT_TRUE(enabled("btlogon")); // at once, before any reply
    EXPECT_FALSE(enabled("btData"));
    EXPECT_TRUE(waitUntil([&] { return events.lines.contains("Logout bvgprs01"); }));
}

TEST_P(LinkSessionTest, DataFromTheCenterIsCountedAndShown)
{
    ASSERT_TRUE(login(GetParam()));
    ASSERT_EQ(engine().SendToDTU(kDtuId, "down1", 5), 5);
    EXPECT_TRUE(waitMemo1(QStringLiteral(" 收到中心给COM1数据:down1"))) << memo1().toStdString();
    EXPECT_TRUE(waitUntil([&] { return panel() == QStringLiteral("发：0,收：5"); }));

    w<QCheckBox>("cbHex")->setChecked(true);
    ASSERT_EQ(engine().SendToDTU(kDtuId, "AB", 2), 2);
    EXPECT_TRUE(waitMemo1(QStringLiteral(" 收到中心给COM1数据:{4142}AB")));
}

INSTANTIATE_TEST_SUITE_P(Transports, LinkSessionTest, ::testing::Values("TCP", "UDP"));

TEST_F(LinkClientTest, SecondPortDataIsShownEvenWithReceiveDisplayOff)
{
    ASSERT_TRUE(login("TCP"));
    w<QCheckBox>("cbReceive")->setChecked(false);
    ASSERT_EQ(engine().SendToDTU(kDtuId, "one", 3), 3);
    ASSERT_EQ(engine().SendToDTU2(kDtuId, "two", 3), 3);
    EXPECT_TRUE(waitMemo1(QStringLiteral(" 收到中心给COM2数据:two")));
    EXPECT_FALSE(memo1().contains(QStringLiteral("COM1数据")));
    EXPECT_EQ(panel(), QStringLiteral("发：0,收：6"));
}

TEST_F(LinkClientTest, WrongPasswordIsLoggedAndStaysLoggedOut)
{
    setText("Edit10", "000000");
    setProtocol("TCP");
    click("btlogon");
    EXPECT_TRUE(waitMemo1(QStringLiteral(" 登陆失败")));
    EXPECT_TRUE(enabled("btlogon"));
}

TEST_F(LinkClientTest, CenterThatDoesNotAcceptGetsNoPacket)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    setText("Edit2", QString::number(port));
    click("btlogon");
    EXPECT_TRUE(memo1().contains(QStringLiteral("服务器连接失败!"))) << memo1().toStdString();
    EXPECT_TRUE(enabled("btlogon"));
}

TEST_F(LinkClientTest, PortThatIsNoNumberEndsTheLoginWithAConversionError)
{
    setText("Edit2", "6500x");
    click("btlogon");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("'6500x' is not a valid integer value")});
    EXPECT_FALSE(memo1().contains(QStringLiteral("服务器连接失败!")));
}

TEST_F(LinkClientTest, UnknownProtocolTextSendsNothing)
{
    setProtocol("SCTP");
    click("btlogon");
    quoritest::pump(200);
    EXPECT_TRUE(events.lines.isEmpty());
    EXPECT_TRUE(enabled("btlogon"));
}

TEST_F(LinkClientTest, ClosingWhileLoggedInIsRefused)
{
    ASSERT_TRUE(login("TCP"));
    EXPECT_FALSE(form->close());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("请先从中心注销，才能关闭")});

    click("btlogout");
    EXPECT_TRUE(form->close());
}

TEST_F(LinkClientTest, LogoutWithTheConnectionGoneSaysSoAndLogsOut)
{
    ASSERT_TRUE(login("TCP"));
    click("Button1"); // the hidden button that closes the connection
    EXPECT_TRUE(memo1().contains(QStringLiteral("中心断开连接")));
    click("btlogout");
    EXPECT_TRUE(memo1().contains(QStringLiteral("服务器连接已经失效!")));
    EXPECT_TRUE(enabled("btlogon"));
}

TEST_F(LinkClientTest, UnresolvableUdpHostAsksForAnother)
{
    setProtocol("UDP");
    setText("Edit1", "");
    prompts.queueText("127.0.0.1");
    click("btlogon");
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].caption, QStringLiteral("Invalid Host!"));
    EXPECT_EQ(prompts.shown()[0].text, QStringLiteral("Specify a new host:"));
    EXPECT_TRUE(waitUntil([&] { return form->IsLoggedIn(); }));
}

TEST_F(LinkClientTest, KeyFiltersOfTheDataAndFileFields)
{
    auto typed = [&](const char* name, const QString& ch) {
        QWidget* target = w<QWidget>(name);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
        QCoreApplication::sendEvent(target, &press);
        if (auto* line = qobject_cast<QLineEdit*>(target))
            return line->text();
        return qobject_cast<QPlainTextEdit*>(target)->toPlainText();
    };
    EXPECT_EQ(typed("edit6", "g"), QStringLiteral("g")); // any text without HEX
    w<QPlainTextEdit>("edit6")->clear();
    w<QCheckBox>("cbHex")->setChecked(true);
    EXPECT_EQ(typed("edit6", "g"), QString());
    EXPECT_EQ(typed("edit6", "f"), QStringLiteral("f"));
    EXPECT_EQ(typed("edit6", "9"), QStringLiteral("f9"));

    for (const char* field : {"edinteval", "edPackLen"}) {
        EXPECT_EQ(typed(field, "a"), QString()) << field;
        EXPECT_EQ(typed(field, "7"), QStringLiteral("7")) << field;
    }
    EXPECT_FALSE(w<QComboBox>("ComboBox2")->isEditable());
}

TEST_F(LinkClientTest, UdpLoginFromAPortInUseSaysTheServiceIsNotThere)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
    setText("Edit7", QString::number(holder.localPort()));
    setProtocol("UDP");
    click("btlogon");
    EXPECT_TRUE(memo1().contains(QStringLiteral("服务器未启动服务!")));
    quoritest::pump(100);
    EXPECT_TRUE(events.lines.isEmpty());
}
