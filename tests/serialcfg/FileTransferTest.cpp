// The file transfer window: a file sent raw in packets of the chosen length,
// one per tick of its clock, the refusals before a send starts, and what
// the port receives written into a file.
#include "ToolFixture.h"

#include "dialogs/framework/FrameLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quoritest;

namespace {

const QString W = QStringLiteral("TfrmFileTest");

} // namespace

struct FileTransferTest : ToolFixture {
    QTemporaryDir dir;

    TfrmFileTest& window() { return form->FileTest(); }
    QString writeFile(const QByteArray& content)
    {
        const QString path = dir.filePath("payload.bin");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        return path;
    }
    void openFile(const QByteArray& content)
    {
        prompts.queueText(writeFile(content));
        click(W + "/btOpenFile");
    }
    void start(const QString& packetLength, const QString& interval)
    {
        setText(W + "/edPackLen", packetLength);
        setText(W + "/edinteval", interval);
        click(W + "/btSendFile");
    }
    // One tick of the send clock, as it comes every interval.
    void tick() { window().Timer2Timer(); }
    QStringList sentLines()
    {
        QStringList out;
        for (const QString& line : lines(F + "/Memo2"))
            if (line.contains(QStringLiteral(" 发送数据：")))
                out << line;
        return out;
    }
};

TEST_F(FileTransferTest, AFileGoesOutInPacketsOfTheChosenLength)
{
    click(F + "/suiButton15");
    EXPECT_TRUE(visible(W));
    EXPECT_EQ(get(W).toString(), QStringLiteral("文件收发"));
    EXPECT_FALSE(enabled(W + "/btSendFile"));
    EXPECT_FALSE(enabled(W + "/btStopSend"));

    openFile("0123456789");
    EXPECT_EQ(prompts.shown().last().caption, QStringLiteral("选择文件"));
    EXPECT_EQ(prompts.shown().last().initialText, QStringLiteral("*.*"));
    EXPECT_TRUE(enabled(W + "/btSendFile"));
    EXPECT_FALSE(enabled(W + "/btOpenFile"));

    start("4", "1");
    EXPECT_TRUE(window().Timer2->isActive());
    EXPECT_EQ(window().Timer2->interval(), 1000);
    EXPECT_EQ(get(W + "/edPackLen").toString(), "");
    EXPECT_EQ(get(W + "/edinteval").toString(), "");
    EXPECT_TRUE(enabled(W + "/btStopSend"));
    EXPECT_FALSE(enabled(W + "/btSendFile"));

    // The clock's seconds are not waited for here: each tick is run.
    window().Timer2->stop();
    tick();
    tick();
    EXPECT_TRUE(window().Timer2->isActive()); // restarted for the next packet
    tick();
    EXPECT_FALSE(window().Timer2->isActive());
    ASSERT_TRUE(waitUntil([&] { return device.raw.size() == 10; }));
    EXPECT_EQ(device.raw, "0123456789");
    EXPECT_EQ(lines(F + "/Memo1"), QStringList({RequestLogLine("0123"), RequestLogLine("4567"), RequestLogLine("89")}));
    EXPECT_EQ(lines(W + "/Memo2"), QStringList({"0123", "4567", "89", QStringLiteral("文件发送完毕!")}));
    const QStringList sent = sentLines();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent[0].endsWith(QStringLiteral(" 发送数据：0123")));
    EXPECT_TRUE(sent[2].endsWith(QStringLiteral(" 发送数据：89")));
    EXPECT_EQ(form->SentCount(), 10u);
    EXPECT_TRUE(enabled(W + "/btOpenFile"));
    EXPECT_FALSE(enabled(W + "/btStopSend"));
    EXPECT_FALSE(enabled(W + "/btSendFile"));
}

TEST_F(FileTransferTest, AFileOfWholePacketsNeedsOneMoreTick)
{
    check(F + "/CheckBox2", true); // the main window's hex mode
    openFile("ABCDEFGH");
    start("4", "2");
    window().Timer2->stop();
    tick();
    tick();
    EXPECT_FALSE(lines(W + "/Memo2").contains(QStringLiteral("文件发送完毕!")));
    tick();
    EXPECT_EQ(lines(W + "/Memo2"), QStringList({"ABCD", "EFGH", "", QStringLiteral("文件发送完毕!")}));
    const QStringList sent = sentLines();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent[0].endsWith(QStringLiteral(" 发送数据：{41 42 43 44 }ABCD")));
    EXPECT_TRUE(sent[2].endsWith(QStringLiteral(" 发送数据：{}")));
    EXPECT_EQ(lines(F + "/Memo1").last(), RequestLogLine({}));
    EXPECT_EQ(form->SentCount(), 8u);
}

TEST_F(FileTransferTest, NoIntervalNeverTicksAndNoLengthNeverEnds)
{
    openFile("0123456789");
    start("4", "0");
    EXPECT_FALSE(window().Timer2->isActive());
    EXPECT_TRUE(enabled(W + "/btStopSend"));
    pump(200);
    EXPECT_TRUE(device.raw.isEmpty());
    click(W + "/btStopSend");
    EXPECT_TRUE(enabled(W + "/btOpenFile"));
    EXPECT_FALSE(enabled(W + "/btSendFile")); // the file must be opened again

    openFile("0123456789");
    start("0", "1");
    window().Timer2->stop();
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_TRUE(window().Timer2->isActive());
    EXPECT_EQ(sentLines().size(), 5);
    EXPECT_EQ(form->SentCount(), 0u);
    click(W + "/btStopSend");
    EXPECT_FALSE(window().Timer2->isActive());
    pump(100);
    EXPECT_TRUE(device.raw.isEmpty());
}

TEST_F(FileTransferTest, RefusalsBeforeASendStarts)
{
    prompts.queueText(dir.filePath("missing.bin"));
    click(W + "/btOpenFile");
    EXPECT_EQ(messages(), QStringList({QStringLiteral("读取文件失败!")}));
    EXPECT_TRUE(enabled(W + "/btOpenFile"));
    EXPECT_FALSE(enabled(W + "/btSendFile"));

    openFile("0123456789");
    start("", "1");
    start("4", "");
    start("4", "100001");
    EXPECT_EQ(messages().mid(1), QStringList({QStringLiteral("请输入包长度"), QStringLiteral("请输入时间间隔"),
                                              QStringLiteral("时间间隔不能超过100000秒")}));
    EXPECT_FALSE(window().Timer2->isActive());
    EXPECT_TRUE(enabled(W + "/btSendFile"));
    start("4", "100000");
    EXPECT_TRUE(window().Timer2->isActive());
    EXPECT_EQ(window().Timer2->interval(), 100000000);
    click(W + "/btStopSend");
}

TEST_F(FileTransferTest, ALongPacketIsSentWholeAndLoggedByItsHead)
{
    QByteArray content;
    for (int i = 0; i < 700; ++i)
        content += char('A' + i % 26);
    openFile(content);
    start("600", "1");
    window().Timer2->stop();
    tick();
    ASSERT_TRUE(waitUntil([&] { return device.raw.size() == 600; }));
    EXPECT_EQ(device.raw, content.left(600));
    EXPECT_EQ(form->SentCount(), 600u);
    // Each display shows the first 256 bytes and the packet's length.
    const QByteArray head = content.left(256);
    const QString mark = QStringLiteral("...(共600字节)");
    EXPECT_EQ(lines(F + "/Memo1"), QStringList({RequestLogLine(head) + mark}));
    EXPECT_EQ(lines(W + "/Memo2"), QStringList({QString::fromLatin1(head) + mark}));
    ASSERT_EQ(sentLines().size(), 1);
    EXPECT_TRUE(sentLines()[0].endsWith(QStringLiteral(" 发送数据：") + QString::fromLatin1(head) + mark));

    // The last packet, of 100 bytes, is shown whole.
    tick();
    EXPECT_EQ(lines(W + "/Memo2").mid(1), QStringList({QString::fromLatin1(content.mid(600)), QStringLiteral("文件发送完毕!")}));
    EXPECT_EQ(lines(F + "/Memo1").value(1), RequestLogLine(content.mid(600)));
}

TEST_F(FileTransferTest, OnlyARegularFileIsTakenForSending)
{
    // A named pipe without a writer would hold the window in its open for
    // ever; a rescuer opens it for writing after a generous bound, so that
    // a window that waits fails the test instead of hanging it.
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread rescuer([&] {
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, std::chrono::seconds(10), [&] { return finished; })) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    for (const QString& path : {fifo, folder}) {
        prompts.queueText(path);
        click(W + "/btOpenFile");
    }
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_all();
    rescuer.join();
    EXPECT_EQ(messages(), QStringList(2, QStringLiteral("读取文件失败!")));
    EXPECT_TRUE(enabled(W + "/btOpenFile"));
    EXPECT_FALSE(enabled(W + "/btSendFile"));
}

TEST_F(FileTransferTest, AFileThatFailsToReadEndsTheSendAsAFailure)
{
    // A regular file that opens but cannot be read: this process's memory
    // at address 0.
    prompts.queueText(QStringLiteral("/proc/self/mem"));
    click(W + "/btOpenFile");
    ASSERT_TRUE(enabled(W + "/btSendFile"));
    start("4", "1");
    window().Timer2->stop();
    tick();
    EXPECT_EQ(messages(), QStringList({QStringLiteral("读取文件失败!")}));
    EXPECT_EQ(lines(W + "/Memo2"), QStringList({QStringLiteral("读取文件失败!")}));
    EXPECT_FALSE(window().Timer2->isActive());
    EXPECT_TRUE(enabled(W + "/btOpenFile"));
    EXPECT_FALSE(enabled(W + "/btStopSend"));
    // Nothing was sent, and nothing is said to have been.
    EXPECT_TRUE(sentLines().isEmpty());
    EXPECT_TRUE(lines(F + "/Memo1").isEmpty());
    EXPECT_EQ(form->SentCount(), 0u);
}

TEST_F(FileTransferTest, ASendThatFindsThePortClosedEndsAsAFailure)
{
    // The port is found closed at a tick: closed because the device went
    // away after a packet, or reopened on a device that is not there. Each
    // case on a line of its own, opened as an operator does.
    struct Case {
        const char* what;
        std::function<void(SerialConfigDevice&)> closePort;
    } cases[] = {
        {"device gone",
         [this](SerialConfigDevice& line) {
             line.hangUp();
             ASSERT_TRUE(waitUntil([&] { return !form->XMODEM1->isOpen(); }));
         }},
        {"port reopened on a missing device",
         [this](SerialConfigDevice&) {
             setText(F + "/Edit1", "/nonexistent/tty");
             click(F + "/Button3");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SerialConfigDevice line;
        setText(F + "/Edit1", line.path());
        click(F + "/Button3");
        ASSERT_TRUE(form->XMODEM1->isOpen());
        click(F + "/suiButton13"); // counts from 0
        const qsizetype shownBefore = messages().size();
        const qsizetype logBefore = lines(W + "/Memo2").size();
        const qsizetype sentBefore = sentLines().size();

        openFile("0123456789");
        start("4", "1");
        window().Timer2->stop();
        tick();
        ASSERT_TRUE(waitUntil([&] { return line.raw == "0123"; }));
        c.closePort(line);
        tick();

        EXPECT_EQ(messages().mid(shownBefore), QStringList({QStringLiteral("Device not opened.")}));
        // The send is over: its log says how, its clock is stopped, and a
        // file can be opened again.
        EXPECT_EQ(lines(W + "/Memo2").mid(logBefore),
                  QStringList({"0123", QStringLiteral("文件发送失败，串口未打开!")}));
        EXPECT_FALSE(window().Timer2->isActive());
        EXPECT_FALSE(enabled(W + "/btStopSend"));
        EXPECT_FALSE(enabled(W + "/btSendFile"));
        EXPECT_TRUE(enabled(W + "/btOpenFile"));
        EXPECT_EQ(form->SentCount(), 4u);
        EXPECT_EQ(sentLines().size(), sentBefore + 1);
    }
}

TEST_F(FileTransferTest, ReceivedBytesAreWrittenToAFile)
{
    const QString path = dir.filePath("recv.dat");
    setText(W + "/Edit1", path);
    check(W + "/CheckBox1", true);
    device.send("first ");
    ASSERT_TRUE(waitUntil([&] { return form->ReceivedCount() == 6; }));
    device.send(QByteArray("and\0second", 10));
    ASSERT_TRUE(waitUntil([&] { return form->ReceivedCount() == 16; }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("first and\0second", 16));
    file.close();

    // Switched off: closed, its name emptied; on again it asks for a name.
    check(W + "/CheckBox1", false);
    EXPECT_EQ(get(W + "/Edit1").toString(), "");
    device.send("more");
    ASSERT_TRUE(waitUntil([&] { return form->ReceivedCount() == 20; }));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().size(), 16);
    file.close();
    check(W + "/CheckBox1", true);
    EXPECT_EQ(messages(), QStringList({QStringLiteral("请指定文件名!")}));

    // An existing file is emptied; one that cannot be made is reported.
    check(W + "/CheckBox1", false);
    setText(W + "/Edit1", path);
    check(W + "/CheckBox1", true);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), 0);
    file.close();
    check(W + "/CheckBox1", false);
    setText(W + "/Edit1", dir.path());
    check(W + "/CheckBox1", true);
    EXPECT_EQ(messages().last(), QStringLiteral("创建文件失败!"));
    EXPECT_TRUE(get(W + "/CheckBox1").toBool());
    device.send("lost");
    ASSERT_TRUE(waitUntil([&] { return form->ReceivedCount() == 24; }));
}
