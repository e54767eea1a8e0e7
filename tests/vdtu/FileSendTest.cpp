// Sending a file in timed packets, and the refusals before a send starts.
#include "FakeCenter.h"
#include "VdtuFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

using quoritest::waitUntil;

namespace {

// Byte i is i*7 + i/256, cut to a char. Byte 256 is therefore 1 where byte 0 is 0, since 1792 mod
// 256 is 0. A chunk that is lost, repeated or shifted by a multiple of 256 bytes makes the
// comparison with the whole content fail.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 256);
    return bytes;
}

// Every call writes the same name, payload.bin, inside the directory, so a later call replaces the
// earlier file. The path is returned so it can be queued as the answer to the open-file prompt.
QString WriteFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath("payload.bin");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

// The temporary directory is a member, so the files it holds last for the whole test.
struct FileSendFixture : ControlFormFixture {
    QTemporaryDir dir;

    // The path is queued before the click because the click's file prompt takes the next queued
    // answer.
    void openFile(const QByteArray& content)
    {
        prompts.queueText(WriteFile(dir, content));
        click("btOpenFile");
    }
    // An empty string leaves the field empty, which the refusal test uses to reach the length and
    // interval checks.
    void startSend(const QString& packetLength, const QString& interval)
    {
        setText("edPackLen", packetLength);
        setText("edinteval", interval);
        click("btSendFile");
    }
};

using FileSendTest = FileSendFixture;

// The checks run in a fixed order: login first, then packet length, then interval. Each click here
// fails exactly one of them.
TEST_F(FileSendTest, RefusalsInTheirOrder)
{
    openFile(Pattern(10));
    // An open file locks the open button and unlocks send until the send ends or is stopped.
    EXPECT_FALSE(enabled("btOpenFile"));
    EXPECT_TRUE(enabled("btSendFile"));
    EXPECT_EQ(prompts.shown()[0].caption, QStringLiteral("选择文件"));
    EXPECT_EQ(prompts.shown()[0].initialText, QStringLiteral("*.*"));

    startSend("10", "10"); // logged out
    ASSERT_TRUE(login("TCP"));
    // The session is logged in now, so this click and the next reach the empty-field checks.
    startSend("", "10");
    startSend("10", "");
    EXPECT_EQ(messages().mid(1), (QStringList{QStringLiteral("请先登录中心"), QStringLiteral("请输入包长度"),
                                              QStringLiteral("请输入时间间隔")}));
    // None of them started anything.
    EXPECT_TRUE(enabled("btSendFile"));
    EXPECT_FALSE(enabled("btStopSend"));
    // After 100 ms no first-port data has reached the engine, so none of the refused clicks left a
    // timer running.
    quoritest::pump(100);
    EXPECT_TRUE(events.com1.isEmpty());
}

// The queued path names a file that was never written, so the open fails. Open stays usable and
// send stays locked.
TEST_F(FileSendTest, FileThatCannotBeOpenedIsReported)
{
    prompts.queueText(dir.filePath("missing.bin"));
    click("btOpenFile");
    EXPECT_EQ(messages().last(), QStringLiteral("读取文件失败!"));
    EXPECT_TRUE(enabled("btOpenFile"));
    EXPECT_FALSE(enabled("btSendFile"));
}

class FileArrivesWholeTest : public FileSendFixture, public ::testing::WithParamInterface<const char*> {};

// 2500 bytes at a length of 1000 give three packets: 1000, 1000 and the remaining 500.
TEST_P(FileArrivesWholeTest, InPacketsOfTheChosenLength)
{
    const QByteArray content = Pattern(2500);
    openFile(content);
    ASSERT_TRUE(login(GetParam()));
    startSend("1000", "20");
    // The length field is emptied as soon as the send starts.
    EXPECT_EQ(w<QLineEdit>("edPackLen")->text(), QString());
    EXPECT_TRUE(enabled("btStopSend"));
    EXPECT_FALSE(enabled("btSendFile"));

    // The completion line is awaited first, and the packet count only afterwards, because the
    // engine may record the last packet later.
    ASSERT_TRUE(waitUntil([&] { return memo2().contains(QStringLiteral("文件发送完毕!")); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return events.com1.size() == 3; }));
    EXPECT_EQ(events.com1[0].size(), 1000);
    EXPECT_EQ(events.com1[1].size(), 1000);
    EXPECT_EQ(events.com1[2].size(), 500);
    EXPECT_EQ(events.allCom1(), content);
    // The panel counts the 2500 file bytes as sent, and nothing was received.
    EXPECT_EQ(panel(), QStringLiteral("发：2500,收：0"));
    EXPECT_TRUE(enabled("btOpenFile"));
    EXPECT_FALSE(enabled("btStopSend"));
}

INSTANTIATE_TEST_SUITE_P(Transports, FileArrivesWholeTest, ::testing::Values("TCP", "UDP"));

// The window talks to a FakeCenter here, not to the control, so the test sees the raw packets the
// window writes. Members are built in order, so the center is listening before the window exists.
struct FileToFakeCenterTest : ::testing::Test, FormDriver {
    FakeCenter center;
    ScriptedPrompts prompts;
    // It takes prompts by reference, so it is declared after prompts and destroyed before it.
    ScopedPrompts scoped{prompts};
    TForm1 window;
    QTemporaryDir dir;

    // The port field is pointed at the fake center, and the default protocol (TCP) logs in. The
    // fake center accepts every login.
    void SetUp() override
    {
        form = &window;
        setText("Edit2", QString::number(center.port()));
        click("btlogon");
        ASSERT_TRUE(waitUntil([&] { return form->IsLoggedIn(); }));
    }
    void send(const QByteArray& content, const QString& packetLength, const QString& interval)
    {
        prompts.queueText(WriteFile(dir, content));
        click("btOpenFile");
        setText("edPackLen", packetLength);
        setText("edinteval", interval);
        click("btSendFile");
    }
};

// 2000 bytes at 1000 per packet give two full packets. A third packet carrying only the 'Z' type
// byte then marks the end of the file.
TEST_F(FileToFakeCenterTest, ExactMultipleEndsWithAnEmptyPacket)
{
    const QByteArray content = Pattern(2000);
    send(content, "1000", "10");
    ASSERT_TRUE(waitUntil([&] { return memo2().contains(QStringLiteral("文件发送完毕!")); }));
    ASSERT_TRUE(waitUntil([&] { return center.packets.size() == 3; })) << center.packets.size();
    EXPECT_EQ(center.packets[0], "Z" + content.left(1000));
    EXPECT_EQ(center.packets[1], "Z" + content.mid(1000));
    EXPECT_EQ(center.packets[2], QByteArray("Z"));
}

// At length 0 every tick sends only the 'Z' byte and the file never advances, so only the stop
// button ends the run. The first 100 ms pump lets packets already in flight arrive; the second
// must add none.
TEST_F(FileToFakeCenterTest, ZeroLengthSendsEmptyPacketsUntilStopped)
{
    send(Pattern(10), "0", "10");
    ASSERT_TRUE(waitUntil([&] { return center.packets.size() >= 3; }));
    click("btStopSend");
    EXPECT_TRUE(enabled("btOpenFile"));
    EXPECT_FALSE(enabled("btStopSend"));
    quoritest::pump(100);
    const qsizetype afterStop = center.packets.size();
    quoritest::pump(100);
    EXPECT_EQ(center.packets.size(), afterStop);
    for (const QByteArray& p : center.packets)
        EXPECT_EQ(p, QByteArray("Z"));
}

// At interval 0 the send counts as started (stop is enabled), yet no packet arrives within 200 ms.
TEST_F(FileToFakeCenterTest, ZeroIntervalNeverSends)
{
    send(Pattern(10), "5", "0");
    EXPECT_TRUE(enabled("btStopSend"));
    quoritest::pump(200);
    EXPECT_TRUE(center.packets.isEmpty());
}

// Three 10-byte packets cover the 30 bytes. The lambda strips each packet's type byte and joins
// the rest. The connection count of 2 shows the send opened a new link.
TEST_F(FileToFakeCenterTest, LostConnectionIsReopenedBeforeTheNextPacket)
{
    const QByteArray content = Pattern(30);
    // Closed by the window (the center closing it would end the login).
    click("Button1");
    ASSERT_TRUE(waitMemo1(QStringLiteral("中心断开连接")));
    send(content, "10", "10");
    ASSERT_TRUE(waitUntil([&] { return memo2().contains(QStringLiteral("文件发送完毕!")); }));
    auto received = [&] {
        QByteArray all;
        for (const QByteArray& p : center.packets)
            all += p.mid(1);
        return all;
    };
    EXPECT_TRUE(waitUntil([&] { return received() == content; })) << received().size();
    EXPECT_EQ(center.connections, 2);
}

// After the port text turns bad, further 20 ms ticks follow for 300 ms. Exactly one message box is
// expected, which shows the first conversion error stopped the timer instead of repeating on every
// tick.
TEST_F(FileToFakeCenterTest, PortTextThatIsNoNumberStopsTheSendAtTheFirstError)
{
    const QByteArray content = Pattern(2000);
    send(content, "400", "20");
    ASSERT_TRUE(waitUntil([&] { return !center.packets.isEmpty(); }));
    setText("Edit2", "x");
    ASSERT_TRUE(waitUntil([&] { return prompts.shown().last().kind == PromptKind::Message; }));
    quoritest::pump(300);
    QStringList boxes;
    for (const ScriptedPrompts::Shown& s : prompts.shown())
        if (s.kind == PromptKind::Message)
            boxes << s.text;
    EXPECT_EQ(boxes, QStringList{QStringLiteral("'x' is not a valid integer value")});
    EXPECT_FALSE(memo2().contains(QStringLiteral("文件发送完毕!")));
    // Stopped as by the stop button: a new send needs the file again.
    EXPECT_FALSE(w<QTimer>("Timer2")->isActive());
    EXPECT_TRUE(enabled("btOpenFile"));
    EXPECT_FALSE(enabled("btStopSend"));
    EXPECT_FALSE(enabled("btSendFile"));
}

// A packet the transport cannot carry whole (one datagram; one TCP frame)
// is refused with a log line and ends the send.
class FileTooLongPacketTest : public FileSendFixture, public ::testing::WithParamInterface<const char*> {};

// The file is larger than the packet length, so the first packet really is 70000 bytes. A single
// refusal line after an extra 200 ms shows the timer stopped at once. The zero counter and empty
// event list show nothing was sent.
TEST_P(FileTooLongPacketTest, StopsTheSend)
{
    openFile(Pattern(150000));
    ASSERT_TRUE(login(GetParam()));
    startSend("70000", "20");
    ASSERT_TRUE(waitUntil([&] { return memo2().contains(QStringLiteral("数据包太长，无法发送!")); }));
    quoritest::pump(200);
    EXPECT_EQ(memo2().count(QStringLiteral("数据包太长，无法发送!")), 1);
    EXPECT_FALSE(memo2().contains(QStringLiteral("文件发送完毕!")));
    EXPECT_FALSE(w<QTimer>("Timer2")->isActive());
    EXPECT_TRUE(enabled("btOpenFile"));
    EXPECT_FALSE(enabled("btStopSend"));
    EXPECT_EQ(panel(), QStringLiteral("发：0,收：0"));
    EXPECT_TRUE(events.com1.isEmpty());
}

// Each test runs once per transport name, and that name is handed to login().
INSTANTIATE_TEST_SUITE_P(Transports, FileTooLongPacketTest, ::testing::Values("TCP", "UDP"));
