// A center that stops reading while the window sends: the window's own
// buttons must still take effect, and nothing may start by itself once the
// stalled writes end.
#include "FakeCenter.h"
#include "VdtuFixture.h"
#include "engine/protocol/DtuPackets.h"

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

using quoritest::waitUntil;

namespace {

// What the window holds back before a data write waits.
constexpr qint64 kStalledBytes = 64 * 1024;
// Long enough that a few packets fill the kernel buffers.
constexpr int kBigPacket = 60000;

} // namespace

struct StalledCenterTest : ::testing::Test, FormDriver {
    FakeCenter center;
    ScriptedPrompts prompts;
    ScopedPrompts scoped{prompts};
    TForm1 window;
    QTemporaryDir dir;
    // Ends a stall that the window fails to get out of by itself, so that
    // a fault shows as a failed expectation instead of a hung test.
    QTimer rescue;
    bool rescued = false;
    // The operator's hand: the window's waits run nested loops, so what the
    // operator does during a wait must come from a timer, not from the test
    // body, which is below the wait on the stack.
    QTimer hand;

    void SetUp() override
    {
        form = &window;
        setText("Edit2", QString::number(center.port()));
        click("btlogon");
        ASSERT_TRUE(waitUntil([&] { return form->IsLoggedIn(); }));
        socket()->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
        rescue.setSingleShot(true);
        rescue.setInterval(10000);
        QObject::connect(&rescue, &QTimer::timeout, [this] {
            rescued = true;
            center.resumeReading();
        });
    }
    // Once `ready` holds, does `act`, once.
    void when(std::function<bool()> ready, std::function<void()> act)
    {
        hand.setInterval(5);
        QObject::connect(&hand, &QTimer::timeout, [this, ready, act] {
            if (!ready())
                return;
            hand.stop();
            act();
        });
        hand.start();
    }
    QTcpSocket* socket() const { return w<QTcpSocket>("ClientSocket1"); }
    bool stalled() const { return socket()->bytesToWrite() >= kStalledBytes; }
    QString writeFile(const char* name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    // A file of big packets of 'a' sent every 10 ms to a center that has
    // stopped reading.
    void sendFileToStalledCenter()
    {
        center.stopReading();
        prompts.queueText(writeFile("a.bin", QByteArray(20 * kBigPacket, 'a')));
        click("btOpenFile");
        setText("edPackLen", QString::number(kBigPacket));
        setText("edinteval", "10");
        click("btSendFile");
    }
    // Waits until the center has every byte the window wrote.
    bool drained()
    {
        center.resumeReading();
        return waitUntil([&] { return socket()->bytesToWrite() == 0; }, 10000);
    }
};

TEST_F(StalledCenterTest, BeatAlarmAndLogoutTakeEffectDuringAStalledDataRun)
{
    center.stopReading();
    w<QPlainTextEdit>("edit6")->setPlainText(QString(kBigPacket, u'd'));
    w<QComboBox>("ComboBox2")->setCurrentText("1000");
    bool loggedOutAtOnce = false;
    when([&] { return stalled(); }, [&] {
        click("btBeat");
        click("btAlarm");
        click("btlogout");
        loggedOutAtOnce = !form->IsLoggedIn();
    });
    rescue.start();
    click("btData");
    EXPECT_FALSE(rescued) << "the window stayed stuck until the center read again";
    EXPECT_TRUE(loggedOutAtOnce);
    EXPECT_TRUE(form->close());

    ASSERT_TRUE(drained());
    ASSERT_TRUE(waitUntil([&] { return !center.packets.isEmpty() && center.packets.last().at(0) == ptLogout; }));
    // Whole packets, in the order of the buttons, and the run stopped.
    const qsizetype n = center.packets.size();
    ASSERT_GE(n, 4);
    EXPECT_EQ(center.packets[n - 3], BuildHeartbeat("bvgprs01"));
    EXPECT_EQ(center.packets[n - 2], BuildAlarm("bvgprs01", 1));
    EXPECT_EQ(center.packets[n - 1], BuildLogout("bvgprs01"));
    for (qsizetype i = 0; i < n - 3; ++i)
        EXPECT_EQ(center.packets[i], "Z" + QByteArray(kBigPacket, 'd')) << i;
    EXPECT_LT(n - 3, 1000);
}

TEST_F(StalledCenterTest, StopThenOpeningAnotherFileWhileAPacketWaitsStartsNothing)
{
    sendFileToStalledCenter();
    auto* timer2 = w<QTimer>("Timer2");
    bool stopped = false;
    // A packet waits: the tick that writes it has not come back.
    when([&] { return stalled() && !timer2->isActive(); }, [&] {
        click("btStopSend");
        prompts.queueText(writeFile("b.bin", QByteArray(100, 'b')));
        click("btOpenFile");
        stopped = true;
    });
    rescue.start();
    ASSERT_TRUE(waitUntil([&] { return stopped; }, 20000));
    EXPECT_FALSE(rescued) << "the stopped send kept waiting on the center";

    ASSERT_TRUE(drained());
    quoritest::pump(200);
    EXPECT_FALSE(timer2->isActive());
    EXPECT_TRUE(enabled("btSendFile"));
    EXPECT_FALSE(enabled("btStopSend"));
    for (const QByteArray& p : center.packets)
        EXPECT_EQ(p, "Z" + QByteArray(kBigPacket, 'a'));

    // The new file goes only when asked, with the settings given then.
    center.packets.clear();
    setText("edPackLen", "40");
    setText("edinteval", "10");
    click("btSendFile");
    ASSERT_TRUE(waitUntil([&] { return memo2().contains(QStringLiteral("文件发送完毕!")); }));
    ASSERT_TRUE(waitUntil([&] { return center.packets.size() == 3; }));
    EXPECT_EQ(center.packets[0], "Z" + QByteArray(40, 'b'));
    EXPECT_EQ(center.packets[2], "Z" + QByteArray(20, 'b'));
}

// Once the window is closed the program's loop ends, and a send still
// waiting on the center would spin on a loop that no longer runs.
TEST_F(StalledCenterTest, ClosingTheWindowEndsAFileSendThatWaits)
{
    sendFileToStalledCenter();
    auto* timer2 = w<QTimer>("Timer2");
    bool closed = false;
    when([&] { return stalled() && !timer2->isActive(); }, [&] {
        click("btlogout");
        closed = form->close();
    });
    rescue.start();
    ASSERT_TRUE(waitUntil([&] { return closed; }, 20000));
    quoritest::pump(50);
    EXPECT_FALSE(rescued) << "the send kept waiting after the window closed";
    EXPECT_FALSE(timer2->isActive());
}
