// A configuration dialog and a download dialog open for one DTU: the
// download dialog's version query goes on the configuration channel, whose
// store holds one reply at a time, so it takes the configuration dialogs'
// request gate. Neither starts a request while the other waits (a refused
// click says so in its window), a reply monitor leaves the version reply
// alone, and a configuration reply that reaches the query is neither shown
// as a version nor logged with its values, in both generations.
#include "UpgradeFixture.h"
#include "support/HexText.h"
#include "support/ReplyLines.h"
#include "support/SecretChecks.h"

#include "dialogs/framework/FrameLog.h"

#include <QTimer>

using namespace quoritest;

namespace {

const QString Password = QStringLiteral("S3cr3t");

struct Pair {
    const char* name;
    const char* dtu;
    const char* version;
    ConfigDialogClass configClass;
    QString config; // the configuration dialog's form
    QString readButton;
    QString upgrade; // the download dialog's form
    QByteArray query;
    QByteArray versionReply;
    QString versionText;
    QByteArray readReply; // carries the login password
    QByteArray ack;
};

const Pair kPairs[] = {
    {"ARM", "SHR00001", "BVK7 ARM32 V3.1", ConfigDialogClass::Tfrmremotecfg32, "Tfrmremotecfg32", "suiButton14",
     "TfrmUpgradeArm", H("E001"), H("E001") + char(10) + H("0000") + "ARM-3.4", QStringLiteral("版本号：ARM-3.4"),
     H("E000" "0008" "0031") + Password.toLatin1(), H("00F0")},
    {"one-byte", "SHR00002", "BVT300 AE V2", ConfigDialogClass::TfrmRemoteCfg, "TfrmRemoteCfg", "suiButton14",
     "TfrmRemoteUpgrade", H("0D"), QByteArray("\x06V1.8.3"), QStringLiteral("版本号：V1.8.3"),
     H("A0" "0007" "40") + Password.toLatin1(), H("F0")},
};

struct SharedChannelTest : UpgradeFixture {
    ConfigDevice* device = nullptr;
    DownloadWindow* upgrade = nullptr;

    // The DTU with both dialogs open.
    void openBoth(const Pair& p)
    {
        device = &online(p.dtu, p.version);
        ASSERT_NE(open(p.dtu, p.configClass), nullptr);
        upgrade = openUpgrade<DownloadWindow>(p.dtu);
        ASSERT_NE(upgrade, nullptr);
        ASSERT_EQ(upgrade->objectName(), p.upgrade);
    }
    // Everything either window shows, searched for the password.
    QString revealed(const Pair& p) { return Revealing(DriverAnswers(p.config) + DriverAnswers(p.upgrade), Password); }
};

} // namespace

TEST_F(SharedChannelTest, AVersionQueryStartsNothingWhileAConfigurationReadWaits)
{
    for (const Pair& p : kPairs) {
        SCOPED_TRACE(p.name);
        openBoth(p);
        // The query would wait long enough to take the read's reply.
        device->on(p.query, ConfigDevice::Silence(), 1);
        device->on(p.query, ConfigDevice::Reply(p.versionReply));
        device->otherwise(ConfigDevice::Late(1000, p.readReply));
        AtTime ask(clock, clock.now() + 500, [&] { click(p.upgrade + "/N3"); });
        click(p.config + "/" + p.readButton);
        EXPECT_TRUE(ask.done);
        EXPECT_FALSE(device->requests.contains(p.query));
        EXPECT_EQ(result(p.config), QStringLiteral("[参数读取完毕]"));
        // The refused click says so where it was made.
        EXPECT_EQ(resultOf(upgrade), QStringLiteral("[其他操作正在进行，请稍后再试]"));
        EXPECT_TRUE(progressLog(upgrade).isEmpty());
        EXPECT_TRUE(frameLog(upgrade).isEmpty());
        EXPECT_EQ(revealed(p), QString());

        // Once the read is over, the query goes.
        click(p.upgrade + "/N3");
        click(p.upgrade + "/N3");
        EXPECT_EQ(progressLog(upgrade), QStringList({QStringLiteral("错误:设备无应答"), p.versionText}));
    }
}

TEST_F(SharedChannelTest, NoConfigurationRequestStartsWhileAVersionQueryWaits)
{
    for (const Pair& p : kPairs) {
        SCOPED_TRACE(p.name);
        openBoth(p);
        device->on(p.query, ConfigDevice::Late(1000, p.versionReply));
        device->otherwise(ConfigDevice::Reply(p.readReply));
        AtTime read(clock, clock.now() + 500, [&] {
            click(p.config + "/" + p.readButton);
            prompts.queueAccept();
            click(p.config + "/N6");
        });
        click(p.upgrade + "/N3");
        EXPECT_TRUE(read.done);
        EXPECT_EQ(device->requests, QList<QByteArray>({p.query}));
        EXPECT_EQ(progressLog(upgrade), QStringList({p.versionText}));
        EXPECT_EQ(result(p.config), QStringLiteral("[其他操作正在进行，请稍后再试]"));
        EXPECT_TRUE(prompts.shown().isEmpty());
        prompts.clear();

        // Once the query is over, the read goes.
        click(p.config + "/" + p.readButton);
        EXPECT_EQ(result(p.config), QStringLiteral("[参数读取完毕]"));
        EXPECT_EQ(revealed(p), QString());
    }
}

TEST_F(SharedChannelTest, AReplyMonitorLeavesTheVersionReplyToTheQuery)
{
    // The cellular dialog's monitor reads the configuration channel every
    // 100 ms while no request waits.
    const Pair& arm = kPairs[0];
    device = &online("SHR00003", "RM5200 V2.1");
    QWidget* cellular = open("SHR00003", ConfigDialogClass::TfrmRemoteCfgRM);
    ASSERT_NE(cellular, nullptr);
    upgrade = openUpgrade<DownloadWindow>("SHR00003");
    ASSERT_NE(upgrade, nullptr);
    auto* monitor = cellular->findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_NE(monitor, nullptr);
    int ticks = 0;
    QObject::connect(monitor, &QTimer::timeout, cellular, [&ticks] { ++ticks; });

    // The version reply is stored while the query waits, and the monitor
    // ticks a few times over it before the query's next look.
    device->on(arm.query, ConfigDevice::Silence());
    When stored(clock, [&] { return device->requests.contains(arm.query); }, [&] {
        device->send(arm.versionReply);
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard<std::recursive_mutex> guard(engine().Lock);
            return !engine().FindDTU("SHR00003")->Extras().ConfigReply.isEmpty();
        }));
        const int before = ticks;
        ASSERT_TRUE(waitUntil([&] { return ticks >= before + 3; }));
    });
    click(arm.upgrade + "/N3");
    EXPECT_TRUE(stored.done);
    EXPECT_EQ(progressLog(upgrade), QStringList({arm.versionText}));
    for (const QString& line : lines("TfrmRemoteCfgRM/Memo1"))
        EXPECT_FALSE(line.startsWith(QStringLiteral("上行："))) << line.toStdString();
}

TEST_F(SharedChannelTest, AConfigurationReplyThatReachesTheVersionQueryIsNoVersion)
{
    // Answers of a configuration dialog's requests that came after their
    // waits: one stored before the query, a read reply and an
    // acknowledgement while it waits.
    for (const Pair& p : kPairs) {
        SCOPED_TRACE(p.name);
        openBoth(p);
        device->send(p.readReply);
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard<std::recursive_mutex> guard(engine().Lock);
            return !engine().FindDTU(p.dtu)->Extras().ConfigReply.isEmpty();
        }));
        device->on(p.query, ConfigDevice::Late(600, p.versionReply));
        const qint64 start = clock.now();
        AtTime lateRead(clock, start + 200, [&] { device->send(p.readReply); });
        AtTime lateAck(clock, start + 400, [&] { device->send(p.ack); });
        click(p.upgrade + "/N3");
        EXPECT_TRUE(lateAck.done);
        EXPECT_EQ(progressLog(upgrade), QStringList({p.versionText}));
        const QStringList frames = frameLog(upgrade);
        EXPECT_EQ(frames.filter(QStringLiteral("(迟到的应答，已丢弃)")).size(), 3) << frames.join('\n').toStdString();
        EXPECT_TRUE(frames.contains(HiddenReplyLine(p.versionReply)));
        EXPECT_EQ(revealed(p), QString());
    }
}
