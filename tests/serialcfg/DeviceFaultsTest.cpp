// The serial tool with a device that misbehaves: one that goes away while
// the tool is idle, one that never stops talking, one that sends more at
// once than a display line shows.
#include "ToolFixture.h"
#include "support/TwoByteAnswers.h"

#include "dialogs/framework/FrameLog.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>

using namespace quoritest;
using quoritest::TwoByte::Record;
using quoritest::TwoByte::ReadRequest;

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

TEST_F(DeviceFaultsTest, AReadOfADeviceThatNeverFallsSilentEndsWithinOneLimit)
{
    qputenv("QUORI_ACCESS_WORD", "Quori-7");
    const QByteArray chat = "level=1.5 ";
    // Three requests, four in the advanced mode: the 20 s of collecting
    // are the whole read's, not each request's.
    for (const bool advanced : {false, true}) {
        SCOPED_TRACE(advanced ? "advanced" : "basic");
        if (advanced) {
            key(F + "/Memo1", "Ctrl+A");
            type(F + "/MaskEdit3", "Quori-7");
            key(F + "/MaskEdit3", "Enter");
        }
        const int steps = advanced ? 4 : 3;
        form->findChild<QPlainTextEdit*>("Memo1")->clear();
        // The device talks for ten minutes of virtual time.
        Chatter chatter(clock, device, clock.now() + 600000);
        const qint64 start = clock.now();
        click(F + "/btRead");
        // The first request's reply takes the 20 s; cut by them, it is said
        // to be cut, and no later request takes its rest as its reply.
        EXPECT_LE(clock.now() - start, 20000 + steps * 100);
        const QString cutText = QStringLiteral("[参数读取失败，返回数据不完整！]");
        EXPECT_EQ(result(F), cutText);
        EXPECT_EQ(readFailures(F), QStringList({cutText}));
        EXPECT_EQ(device.requests.size(), 1);
        device.requests.clear();

        // What came during the wait is its reply, logged by its head, as
        // it holds 20 s of talk, and no frame: every byte hidden.
        const QStringList replies = lines(F + "/Memo1").filter(QRegularExpression(QStringLiteral("^上行：")));
        ASSERT_EQ(replies.size(), 1);
        const QRegularExpressionMatch cut =
            QRegularExpression(QStringLiteral("\\.\\.\\.\\(共(\\d+)字节\\)$")).match(replies[0]);
        ASSERT_TRUE(cut.hasMatch()) << replies[0].right(40).toStdString();
        EXPECT_GT(cut.captured(1).toInt(), 19000);
        EXPECT_EQ(replies[0], ToolHiddenLine(chat.repeated(205).left(2048)) + cut.captured(0));
    }
}

TEST_F(DeviceFaultsTest, ALongLookOfTheMonitorIsShownByItsHead)
{
    // All that came still reaches the count and the receive file.
    QTemporaryDir dir;
    const QString path = dir.filePath("recv.dat");
    setText("TfrmFileTest/Edit1", path);
    check("TfrmFileTest/CheckBox1", true);
    check(F + "/CheckBox2", true); // the data display in hex too
    QByteArray burst;
    for (int i = 0; burst.size() < 3000; ++i)
        burst += QByteArray::number(i) + ' ';
    burst.truncate(3000);
    device.send(burst);
    ASSERT_TRUE(waitUntil([&] { return form->ReceivedCount() == 3000; }));

    // One look took it all: each display shows its first 256 bytes and its
    // length, so that 1000 lines hold a bounded number of characters.
    const QByteArray head = burst.left(256);
    const QString mark = QStringLiteral("...(共3000字节)");
    // No frame: the frame log hides every byte, the data display shows
    // them as what passed through.
    EXPECT_EQ(lines(F + "/Memo1"), QStringList({ToolHiddenLine(head) + mark}));
    const QStringList shown = lines(F + "/Memo2");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral(" 收到数据：{") + FrameLogLine(QString(), head) + QLatin1Char('}')
                                  + QString::fromLatin1(head) + mark))
        << shown[0].right(80).toStdString();
    EXPECT_LE(shown[0].size(), 20 + 4 * 256 + mark.size());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), burst);
}

TEST_F(DeviceFaultsTest, AFloodBetweenTwoRequestsOfAReadIsLoggedByItsHead)
{
    // The first request's reply is good; while its value is shown the
    // device sends 3000 bytes at once. Whoever takes them (the next
    // request, as a late reply, or a look of the monitor) logs a head.
    const QByteArray reply = SerialFrame::ReadReplyBytes(Record(0x0030, "ABC00001"));
    device.on(ReadRequest({}), AnswerTable::Reply(reply));
    QPlainTextEdit* frameLog = form->findChild<QPlainTextEdit*>("Memo1");
    const QByteArray flood = QByteArray("0123456789").repeated(300);
    When sendFlood(
        clock, [&] { return frameLog->toPlainText().contains(ToolReplyLine(reply)); }, [&] { device.send(flood); });
    click(F + "/btRead");
    ASSERT_TRUE(sendFlood.done);
    ASSERT_TRUE(waitUntil([&] { return frameLog->toPlainText().contains(QStringLiteral("...(共3000字节)")); }));
    for (const QString& line : lines(F + "/Memo1"))
        EXPECT_LE(line.size(), 3 * 2048 + 40) << line.left(40).toStdString();
}

TEST_F(DeviceFaultsTest, TheDisplaysKeepNoUndoHistory)
{
    QPlainTextEdit* frameLog = form->findChild<QPlainTextEdit*>("Memo1");
    QPlainTextEdit* fileLog = form->FileTest().Memo2;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(form->WriteRaw("data"));
            form->AppendDataLine(QStringLiteral(" 收到数据："), "data");
            fileLog->appendPlainText("data");
        }
        // Emptied as an activation does (the frame log), then filled again.
        for (QPlainTextEdit* display : {frameLog, form->Memo2, fileLog})
            display->clear();
    }
    for (QPlainTextEdit* display : {frameLog, form->Memo2, fileLog}) {
        SCOPED_TRACE(display->objectName().toStdString());
        display->appendPlainText("last");
        EXPECT_EQ(display->document()->availableUndoSteps(), 0);
        EXPECT_FALSE(display->document()->isUndoRedoEnabled());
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
