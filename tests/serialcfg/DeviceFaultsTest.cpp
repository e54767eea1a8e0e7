// The serial tool with a device that misbehaves: one that goes away while
// the tool is idle, one that never stops talking.
#include "ToolFixture.h"

#include "dialogs/framework/FrameLog.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>

using namespace quoritest;

namespace {

// Sends a few bytes at every step of virtual time until `until`: the tool
// never sees the line fall silent.
class Chatter : public TestClockListener {
public:
    Chatter(TestWaitClock& clock, SerialConfigDevice& device, qint64 until)
        : clock_(clock), device_(device), until_(until)
    {
        clock_.add(this);
    }
    ~Chatter() override { clock_.remove(this); }
    void advanceTo(qint64 now) override
    {
        if (now < until_)
            device_.send("level=1.5 ");
    }
    bool quiet() const override { return true; }

private:
    TestWaitClock& clock_;
    SerialConfigDevice& device_;
    qint64 until_;
};

} // namespace

using DeviceFaultsTest = ToolFixture;

TEST_F(DeviceFaultsTest, ADeviceThatGoesAwayWhileIdleClosesThePort)
{
    // A line that is gone reads as its end at every poll. The port reports
    // that as a read error, or as a resource error when the thread's last
    // failed call happened to leave "try again" behind: both are a device
    // gone. Each case on a line of its own, opened as an operator does.
    struct Case {
        const char* name;
        int errnoLeft;
    } cases[] = {{"read error", 0}, {"resource error", EAGAIN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialConfigDevice line;
        setText(F + "/Edit1", line.path());
        click(F + "/Button3");
        ASSERT_TRUE(form->XMODEM1->isOpen());
        line.hangUp();
        errno = c.errnoLeft;
        // Closed once, and the port status says so.
        ASSERT_TRUE(waitUntil([&] { return !form->XMODEM1->isOpen(); }));
        EXPECT_EQ(portStatus(), line.path() + QStringLiteral("打开失败"));
        form->FormActivate();
        EXPECT_EQ(portStatus(), line.path() + QStringLiteral("打开失败"));
    }
    // A request then finds the port closed.
    click(F + "/btRead");
    EXPECT_EQ(messages(), QStringList({QStringLiteral("Device not opened.")}));
}

TEST_F(DeviceFaultsTest, AReadOfADeviceThatNeverFallsSilentEnds)
{
    // The device talks for ten minutes of virtual time.
    Chatter chatter(clock, device, 600000);
    const qint64 start = clock.now();
    click(F + "/btRead");
    // Each of the three requests collects for 20 s at most, after a first
    // poll of 100 ms.
    EXPECT_LE(clock.now() - start, 3 * (20000 + 100));
    EXPECT_EQ(result(F), QStringLiteral("[参数读取完毕]"));
    EXPECT_EQ(readFailures(F), QStringList(3, QStringLiteral("[参数读取失败，返回数据包头非法！]")));
    // What came during a wait is its reply, logged as such.
    const QStringList replies = lines(F + "/Memo1").filter(QRegularExpression(QStringLiteral("^上行：")));
    EXPECT_EQ(replies.size(), 3);
    for (const QString& line : replies) {
        EXPECT_TRUE(line.startsWith(ReplyLogLine("level=1.5 level=1.5 "))) << line.left(80).toStdString();
    }
}

TEST_F(DeviceFaultsTest, EachDisplayKeepsItsNewestLines)
{
    const int kept = TForm1::DisplayLines;
    for (int i = 0; i < kept + 5; ++i) {
        const QByteArray text = QByteArray::number(i);
        ASSERT_TRUE(form->WriteRaw(text));
        form->AppendDataLine(QStringLiteral(" 收到数据："), text);
    }
    const QStringList log = lines(F + "/Memo1");
    ASSERT_EQ(log.size(), kept);
    EXPECT_EQ(log.first(), RequestLogLine("5"));
    EXPECT_EQ(log.last(), RequestLogLine(QByteArray::number(kept + 4)));
    const QStringList shown = lines(F + "/Memo2");
    ASSERT_EQ(shown.size(), kept);
    EXPECT_TRUE(shown.first().endsWith(QStringLiteral(" 收到数据：5")));

    // The file window's log, one line per packet of one byte.
    QTemporaryDir dir;
    const QString path = dir.filePath("long.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(kept + 5, 'x'));
    }
    TfrmFileTest& window = form->FileTest();
    prompts.queueText(path);
    click("TfrmFileTest/btOpenFile");
    setText("TfrmFileTest/edPackLen", "1");
    setText("TfrmFileTest/edinteval", "1");
    click("TfrmFileTest/btSendFile");
    window.Timer2->stop();
    for (int i = 0; i <= kept + 5; ++i)
        window.Timer2Timer();
    const QStringList sent = lines("TfrmFileTest/Memo2");
    ASSERT_EQ(sent.size(), kept);
    EXPECT_EQ(sent.last(), QStringLiteral("文件发送完毕!"));
}
