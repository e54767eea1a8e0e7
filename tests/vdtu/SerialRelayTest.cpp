// The serial emulation over a pseudo-terminal pair: what the device sends
// reaches the center as first-port data, what the center sends comes out
// of the port.
#include "FakeCenter.h"
#include "support/PtyPair.h"
#include "VdtuFixture.h"

#include <QCheckBox>
#include <QSerialPort>

using quoritest::waitUntil;

namespace {

// VCom is a checkbox: one click opens the port named in Edit4, and a second click closes it.
void OpenPort(const FormDriver& d, const QString& device)
{
    d.setText("Edit4", device);
    d.click("VCom");
}

} // namespace

struct SerialRelayTest : ControlFormFixture {
    PtyPair pty;
    void SetUp() override
    {
        // The base setup runs first, and the pseudo-terminal must be open before any test uses its
        // slave path.
        ControlFormFixture::SetUp();
        ASSERT_TRUE(pty.isOpen());
    }
};

TEST_F(SerialRelayTest, BytesRelayedBothWays)
{
    ASSERT_TRUE(login("TCP"));
    OpenPort(*this, pty.slavePath());
    // With the baud combo left alone, the label reports 9600.
    EXPECT_EQ(w<QLabel>("Label6")->text(), pty.slavePath() + QStringLiteral("打开成功，BaudRate=9600"));

    ASSERT_TRUE(pty.write("from device"));
    ASSERT_TRUE(waitUntil([&] { return events.allCom1() == "from device"; }));
    EXPECT_TRUE(memo1().contains(QStringLiteral(" 发送数据,内容:from device")));
    // Bytes relayed from the device are logged as sent data, but the panel does not count them.
    EXPECT_EQ(panel(), QStringLiteral("发：0,收：0")); // the relay is not counted as sent

    ASSERT_EQ(engine().SendToDTU(kDtuId, "to device", 9), 9);
    ASSERT_EQ(engine().SendToDTU2(kDtuId, "+2", 2), 2);
    QByteArray atDevice;
    // Data for both ports leaves through the one serial port in the order sent. Reads are added up
    // across polls because the bytes may arrive in pieces.
    EXPECT_TRUE(waitUntil([&] {
        atDevice += pty.readAvailable();
        return atDevice == "to device+2";
    })) << atDevice.toStdString();
}

// While logged out, the device's bytes stay in the port. Once logged in over UDP they reach the
// center as first-port data.
TEST_F(SerialRelayTest, BytesWaitInThePortWhileLoggedOut)
{
    OpenPort(*this, pty.slavePath());
    ASSERT_TRUE(pty.write("early"));
    quoritest::pump(300);
    EXPECT_TRUE(events.com1.isEmpty());

    ASSERT_TRUE(login("UDP"));
    EXPECT_TRUE(waitUntil([&] { return events.allCom1() == "early"; }));
}

TEST_F(SerialRelayTest, PortThatCannotBeOpenedIsReportedInTheLabel)
{
    w<QComboBox>("ComboBox3")->setCurrentText("115200");
    OpenPort(*this, pty.slavePath());
    EXPECT_EQ(w<QLabel>("Label6")->text(), pty.slavePath() + QStringLiteral("打开成功，BaudRate=115200"));
    // A second click unchecks VCom, which closes the port and clears the label.
    click("VCom"); // unchecked: closed
    EXPECT_EQ(w<QLabel>("Label6")->text(), QString());

    OpenPort(*this, "/nonexistent/tty");
    EXPECT_EQ(w<QLabel>("Label6")->text(), QStringLiteral("/nonexistent/tty打开失败!"));
}

// Setup logs in to the fake center and then opens the port. received() strips each packet's type
// byte and joins the rest.
struct SerialToFakeCenterTest : ::testing::Test, FormDriver {
    FakeCenter center;
    ScriptedPrompts prompts;
    ScopedPrompts scoped{prompts};
    TForm1 window;
    PtyPair pty;

    void SetUp() override
    {
        ASSERT_TRUE(pty.isOpen());
        form = &window;
        setText("Edit2", QString::number(center.port()));
        click("btlogon");
        ASSERT_TRUE(waitUntil([&] { return form->IsLoggedIn(); }));
        OpenPort(*this, pty.slavePath());
    }
    QByteArray received() const
    {
        QByteArray all;
        for (const QByteArray& p : center.packets)
            all += p.mid(1);
        return all;
    }
};

// A single 3000-byte write must arrive split into 'Z' packets, none longer than
// MaxTcpPacketLength, that join back into the burst.
TEST_F(SerialToFakeCenterTest, LongBurstGoesInPacketsTheCenterAccepts)
{
    QByteArray burst(3000, '\0');
    for (int i = 0; i < burst.size(); ++i)
        burst[i] = char('a' + i % 26);
    ASSERT_TRUE(pty.write(burst));
    ASSERT_TRUE(waitUntil([&] { return received().size() == burst.size(); }));
    EXPECT_EQ(received(), burst);
    for (const QByteArray& p : center.packets) {
        EXPECT_EQ(p.at(0), 'Z');
        EXPECT_LE(p.size(), MaxTcpPacketLength);
    }
}

// With the link closed and the center not listening, the reconnect fails and the bytes are kept.
// After resume they arrive as exactly one packet.
TEST_F(SerialToFakeCenterTest, BytesThatCouldNotBeSentAreKeptForTheNextConnection)
{
    // The window closes its link (still logged in) and the center is gone.
    click("Button1");
    ASSERT_TRUE(waitMemo1(QStringLiteral("中心断开连接")));
    center.pause();
    ASSERT_TRUE(pty.write("kept"));
    ASSERT_TRUE(waitMemo1(QStringLiteral("服务器连接失败!")));
    EXPECT_TRUE(center.packets.isEmpty());

    ASSERT_TRUE(center.resume());
    ASSERT_TRUE(waitUntil([&] { return !center.packets.isEmpty(); }));
    EXPECT_EQ(center.packets, QList<QByteArray>{QByteArray("Zkept")});
}

// Over the four later periods only one message box appears and the burst is logged once, so the
// error ends the relay instead of repeating it. The center later gets only "next", so the dropped
// burst is not kept.
TEST_F(SerialToFakeCenterTest, PortTextThatIsNoNumberEndsTheRelayOnce)
{
    setText("Edit2", "6500x");
    ASSERT_TRUE(pty.write("dropped"));
    ASSERT_TRUE(waitUntil([&] { return !prompts.shown().isEmpty(); }));
    quoritest::pump(800); // four relay periods
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].text, QStringLiteral("'6500x' is not a valid integer value"));
    EXPECT_EQ(memo1().count(QStringLiteral(" 发送数据,内容:dropped")), 1);

    // The next burst goes on its own once the port text is right.
    setText("Edit2", QString::number(center.port()));
    ASSERT_TRUE(pty.write("next"));
    ASSERT_TRUE(waitUntil([&] { return !center.packets.isEmpty(); }));
    quoritest::pump(300);
    EXPECT_EQ(center.packets, QList<QByteArray>{QByteArray("Znext")});
}

TEST_F(SerialRelayTest, PeerThatHangsUpClosesThePort)
{
    ASSERT_TRUE(login("TCP"));
    OpenPort(*this, pty.slavePath());
    // The serial port is the object named XModem1.
    auto* port = w<QSerialPort>("XModem1");
    ASSERT_TRUE(port->isOpen());
    int errors = 0;
    // Counted while this test runs only: the port outlives the count.
    QObject counting;
    QObject::connect(port, &QSerialPort::errorOccurred, &counting, [&](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::NoError)
            ++errors;
    });

    // Closing the master side hangs up the slave the window holds open.
    pty.closeMaster();
    ASSERT_TRUE(waitUntil([&] { return !port->isOpen(); }, 10000)) << errors << " errors, port still open";
    EXPECT_EQ(w<QLabel>("Label6")->text(), pty.slavePath() + QStringLiteral("已断开!"));
    EXPECT_FALSE(w<QCheckBox>("VCom")->isChecked());
    const int errorsAtClose = errors;
    quoritest::pump(200);
    // No error arrives in the 200 ms after the close, so a closed port raises no more errors.
    EXPECT_EQ(errors, errorsAtClose);

    // The link itself goes on; the center's data only has no port to go to.
    ASSERT_EQ(engine().SendToDTU(kDtuId, "after", 5), 5);
    EXPECT_TRUE(waitMemo1(QStringLiteral(" 收到中心给COM1数据:after")));
}
