// The window against the real control: what the operator's buttons do on
// both transports, and what the center sends down.
#include "VdtuFixture.h"
#include "support/PortHolder.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QFile>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

using quoritest::waitUntil;

using LinkClientTest = ControlFormFixture;

// Only login is enabled at start. The ID and password defaults are the ones the control accepts,
// as the session test's login line shows.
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
    // isVisibleTo checks that the button is hidden inside the form, even though the form itself is
    // never shown.
    EXPECT_FALSE(w<QWidget>("Button1")->isVisibleTo(form));
    EXPECT_EQ(panel(), QStringLiteral("发：0,收：0"));
    // Other tests look these objects up by name, so renaming any of them breaks those tests.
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
    // The engine's event line for a login carries the ID, the password and a trailing 0.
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

    // In HEX mode "313" becomes one byte, 0x31 ('1'), and the odd last digit is dropped. With
    // CKCOM2 checked, that byte goes to both ports. The panel then reads 5 ("hello") + 1 + 1 = 7.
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

// SendToDTU returns the number of bytes queued to the window. The panel adds them to the received
// count.
TEST_P(LinkSessionTest, DataFromTheCenterIsCountedAndShown)
{
    ASSERT_TRUE(login(GetParam()));
    ASSERT_EQ(engine().SendToDTU(kDtuId, "down1", 5), 5);
    EXPECT_TRUE(waitMemo1(QStringLiteral(" 收到中心给COM1数据:down1"))) << memo1().toStdString();
    EXPECT_TRUE(waitUntil([&] { return panel() == QStringLiteral("发：0,收：5"); }));

    // In HEX mode, received data is logged as its bytes in hex inside braces, followed by the
    // text: "AB" is logged as {4142}AB.
    w<QCheckBox>("cbHex")->setChecked(true);
    ASSERT_EQ(engine().SendToDTU(kDtuId, "AB", 2), 2);
    EXPECT_TRUE(waitMemo1(QStringLiteral(" 收到中心给COM1数据:{4142}AB")));
}

INSTANTIATE_TEST_SUITE_P(Transports, LinkSessionTest, ::testing::Values("TCP", "UDP"));

// With the receive display off, first-port data is not logged, but second-port data still is. The
// panel counts both: 3 + 3 = 6.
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

// A wrong password gets an answer from the center, so the failure is logged without waiting for
// the timer.
TEST_F(LinkClientTest, WrongPasswordIsLoggedAndStaysLoggedOut)
{
    setText("Edit10", "000000");
    setProtocol("TCP");
    click("btlogon");
    EXPECT_TRUE(waitMemo1(QStringLiteral(" 登陆失败")));
    EXPECT_TRUE(enabled("btlogon"));
}

// The log says what became of a login: taken, refused (a wrong password is
// answered), or not answered (the center does not answer an ID it does not
// know) once the wait for the answer is over.
struct LoginAnswerCase {
    // Used as the test's name suffix by the generator in the instantiation below.
    const char* name;
    const char* protocol;
    const char* id;
    const char* password;
    // Compared with the trimmed log's end, so trailing whitespace after it does not matter.
    const char* line; // the line the log ends with
    bool loggedIn;
};

class LoginAnswerTest : public ControlFormFixture, public ::testing::WithParamInterface<LoginAnswerCase> {};

// The wait's default length is checked against TForm1::LoginReplyWaitMs, then cut to 200 ms so the
// unanswered cases finish quickly. The count of one login line shows that an answer and a timeout
// never both write to the log.
TEST_P(LoginAnswerTest, TheLogSaysWhatBecameOfTheLogin)
{
    const LoginAnswerCase c = GetParam();
    auto* wait = w<QTimer>("LoginTimer");
    ASSERT_EQ(wait->interval(), TForm1::LoginReplyWaitMs);
    wait->setInterval(200); // the test's time for the wait
    setText("Edit9", QString::fromLatin1(c.id));
    setText("Edit10", QString::fromLatin1(c.password));
    setProtocol(QString::fromLatin1(c.protocol));
    click("btlogon");
    ASSERT_TRUE(waitUntil([&] { return memo1().trimmed().endsWith(QString::fromUtf8(c.line)); }))
        << memo1().toStdString();
    // No later line: an answer ends the wait.
    EXPECT_FALSE(wait->isActive());
    EXPECT_EQ(form->IsLoggedIn(), c.loggedIn);
    EXPECT_EQ(memo1().count(QStringLiteral(" 登陆")), 1) << memo1().toStdString();
}

// An unknown ID gets no answer from the control, so in those cases the shortened timer decides.
INSTANTIATE_TEST_SUITE_P(
    Answers, LoginAnswerTest,
    ::testing::Values(LoginAnswerCase{"TcpTaken", "TCP", "bvgprs01", "704918", " 登陆成功", true},
                      LoginAnswerCase{"TcpRefused", "TCP", "bvgprs01", "000000", " 登陆失败", false},
                      LoginAnswerCase{"TcpNotAnswered", "TCP", "unknown1", "704918", " 登陆失败,中心无应答", false},
                      LoginAnswerCase{"UdpTaken", "UDP", "bvgprs01", "704918", " 登陆成功", true},
                      LoginAnswerCase{"UdpRefused", "UDP", "bvgprs01", "000000", " 登陆失败", false},
                      LoginAnswerCase{"UdpNotAnswered", "UDP", "unknown1", "704918", " 登陆失败,中心无应答", false}),
    [](const ::testing::TestParamInfo<LoginAnswerCase>& info) { return std::string(info.param.name); });

// PortHolder keeps the port taken with nothing accepting on it. The log is checked straight after
// the click, so the failure is logged before the click returns.
TEST_F(LinkClientTest, CenterThatDoesNotAcceptGetsNoPacket)
{
    const quoritest::PortHolder closed;
    ASSERT_GT(closed.port(), 0);
    setText("Edit2", QString::number(closed.port()));
    click("btlogon");
    EXPECT_TRUE(memo1().contains(QStringLiteral("服务器连接失败!"))) << memo1().toStdString();
    EXPECT_TRUE(enabled("btlogon"));
}

// The only message is the conversion error, and no connection-failure line follows. The bad port
// text ends the login before any connect is tried.
TEST_F(LinkClientTest, PortThatIsNoNumberEndsTheLoginWithAConversionError)
{
    setText("Edit2", "6500x");
    click("btlogon");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("'6500x' is not a valid integer value")});
    EXPECT_FALSE(memo1().contains(QStringLiteral("服务器连接失败!")));
}

// The protocol text is neither TCP nor UDP, so login does nothing: no engine event appears and
// login stays enabled.
TEST_F(LinkClientTest, UnknownProtocolTextSendsNothing)
{
    setProtocol("SCTP");
    click("btlogon");
    quoritest::pump(200);
    EXPECT_TRUE(events.lines.isEmpty());
    EXPECT_TRUE(enabled("btlogon"));
}

// While logged in, close() is refused with a message box. After logout the same close succeeds.
TEST_F(LinkClientTest, ClosingWhileLoggedInIsRefused)
{
    ASSERT_TRUE(login("TCP"));
    EXPECT_FALSE(form->close());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("请先从中心注销，才能关闭")});

    click("btlogout");
    EXPECT_TRUE(form->close());
}

// With the link already closed, logout logs that the connection is gone and still returns the
// window to logged out.
TEST_F(LinkClientTest, LogoutWithTheConnectionGoneSaysSoAndLogsOut)
{
    ASSERT_TRUE(login("TCP"));
    click("Button1"); // the hidden button that closes the connection
    EXPECT_TRUE(memo1().contains(QStringLiteral("中心断开连接")));
    click("btlogout");
    EXPECT_TRUE(memo1().contains(QStringLiteral("服务器连接已经失效!")));
    EXPECT_TRUE(enabled("btlogon"));
}

// A center that stops (or restarts) closes the link, and with it the
// login: the window shows itself logged out, and its next login is a login
// again, not a click on a disabled button.
TEST_F(LinkClientTest, TheCenterClosingTheLinkLogsTheWindowOutAndItsNextLoginWorks)
{
    // The port is saved so the service restarts where the window's port field points. The event
    // lines are cleared so that only the new login can match.
    ASSERT_TRUE(login("TCP"));
    const int port = servicePort();
    ASSERT_EQ(control.StopService(), 0);
    ASSERT_TRUE(waitMemo1(QStringLiteral("中心断开连接")));
    EXPECT_FALSE(form->IsLoggedIn());
    EXPECT_TRUE(enabled("btlogon"));
    for (const char* b : {"btBeat", "btData", "btlogout", "btAlarm"})
        EXPECT_FALSE(enabled(b)) << b;

    ASSERT_EQ(control.StartService(port), 0);
    events.lines.clear();
    click("btlogon");
    EXPECT_TRUE(waitUntil([&] { return form->IsLoggedIn(); }));
    EXPECT_TRUE(events.lines.contains(QStringLiteral("Login bvgprs01 704918 0"))) << events.lines.join('\n').toStdString();
}

// An empty host on UDP makes the window ask for a new host through a text prompt. The queued
// loopback address lets the login go on after exactly one prompt.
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

// typed sends a key press with key code 0 and only the given text, then returns the field's
// contents. Without HEX the data field takes any character. With HEX it takes hex digits only. The
// two number fields take digits only.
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
    // The repeat count can only be picked from the list, not typed.
    EXPECT_FALSE(w<QComboBox>("ComboBox2")->isEditable());
}

// The test binds a local UDP port without sharing and gives it to Edit7, so the window cannot bind
// it. The window reports the service missing and sends nothing.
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

// 70000 bytes do not fit in one datagram. Even with 10 repeats the refusal is logged once, the
// counter stays 0 and nothing reaches the engine, so the first refusal ends the run.
TEST_F(LinkClientTest, UdpDataTooLongForOneDatagramIsRefusedAndEndsTheRun)
{
    ASSERT_TRUE(login("UDP"));
    w<QPlainTextEdit>("edit6")->setPlainText(QString(70000, u'a'));
    w<QComboBox>("ComboBox2")->setCurrentText("10");
    click("btData");
    EXPECT_EQ(memo1().count(QStringLiteral("数据包太长，无法发送!")), 1) << memo1().right(200).toStdString();
    EXPECT_EQ(panel(), QStringLiteral("发：0,收：0"));
    quoritest::pump(100);
    EXPECT_TRUE(events.com1.isEmpty());
}

// Navigation and editing keys as the platform sends them: with the text
// they carry, which is a control character, not a printable one.
TEST_F(LinkClientTest, KeyFiltersLetNavigationAndEditingKeysThrough)
{
    // The form is shown so that setFocus and the Tab key can move the focus.
    form->show();
    w<QCheckBox>("cbHex")->setChecked(true);
    auto press = [&](QWidget* target, Qt::Key key, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &event);
    };
    struct Field {
        const char* name;
        int tab;
    };
    // The tab index is the page that holds the field; that page is made current so the field can
    // take the focus.
    for (const Field& f : {Field{"edit6", 1}, Field{"edinteval", 2}, Field{"edPackLen", 2}}) {
        SCOPED_TRACE(f.name);
        w<QTabWidget>("PageControl1")->setCurrentIndex(f.tab);
        QWidget* field = w<QWidget>(f.name);
        auto text = [&] {
            if (auto* line = qobject_cast<QLineEdit*>(field))
                return line->text();
            return qobject_cast<QPlainTextEdit*>(field)->toPlainText();
        };
        if (auto* line = qobject_cast<QLineEdit*>(field)) {
            line->setText("123");
            // The cursor starts at 0, so Delete removes the '1' and leaves "23".
            line->setCursorPosition(0);
        } else {
            auto* memo = qobject_cast<QPlainTextEdit*>(field);
            memo->setPlainText("123");
            memo->moveCursor(QTextCursor::Start);
        }
        press(field, Qt::Key_Delete, QString(QChar(0x7F)));
        EXPECT_EQ(text(), QStringLiteral("23"));
        // End moves the cursor past "23", so Backspace removes the '3'.
        press(field, Qt::Key_End, QString());
        press(field, Qt::Key_Backspace, QString(QChar(0x08)));
        EXPECT_EQ(text(), QStringLiteral("2"));
        press(field, Qt::Key_Space, QStringLiteral(" ")); // a character: filtered
        EXPECT_EQ(text(), QStringLiteral("2"));

        field->setFocus();
        ASSERT_EQ(form->focusWidget(), field);
        // Tab must move the focus without inserting a tab character.
        press(field, Qt::Key_Tab, QStringLiteral("\t"));
        EXPECT_NE(form->focusWidget(), field);
        EXPECT_EQ(text(), QStringLiteral("2"));
    }
}

// The data and repeat labels are tied as buddies to their fields. The file label shows the open
// file's name, with the full path as its tooltip. After a completed send it goes back to its text
// from before any file was opened.
TEST_F(LinkClientTest, FieldsOfTheTestTabAndTheOpenFileAreLabelled)
{
    auto* dataLabel = w<QLabel>("lbData");
    auto* repeatLabel = w<QLabel>("lbRepeat");
    ASSERT_TRUE(dataLabel && repeatLabel);
    EXPECT_EQ(dataLabel->buddy(), w<QWidget>("edit6"));
    EXPECT_EQ(repeatLabel->buddy(), w<QWidget>("ComboBox2"));
    EXPECT_FALSE(dataLabel->text().isEmpty());
    EXPECT_FALSE(repeatLabel->text().isEmpty());

    auto* fileLabel = w<QLabel>("lbFileName");
    ASSERT_NE(fileLabel, nullptr);
    const QString none = fileLabel->text();
    QTemporaryDir dir;
    // The name is not ASCII, and the file is left empty. Even an empty file sends to completion.
    const QString path = dir.filePath(QStringLiteral("读数.bin"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    prompts.queueText(path);
    click("btOpenFile");
    EXPECT_TRUE(fileLabel->text().contains(QStringLiteral("读数.bin"))) << fileLabel->text().toStdString();
    EXPECT_EQ(fileLabel->toolTip(), path);
    ASSERT_TRUE(login("TCP"));
    setText("edPackLen", "10");
    setText("edinteval", "10");
    click("btSendFile");
    ASSERT_TRUE(waitUntil([&] { return memo2().contains(QStringLiteral("文件发送完毕!")); }));
    // Sent and closed: no file is open any more.
    EXPECT_EQ(fileLabel->text(), none);
}
