// Passwords in what DTUs send on the configuration channel, masked per DTU
// rather than per window: a reply cut inside a password, its rest coming
// after something else (the same dialog's next read step, another DTU's
// reply, the version query of the DTU's download dialog), shows no byte of
// the password anywhere; replies are walked by their own records only (long
// centre lists read in a read-all, ids that merely end like a password's);
// the walk costs at most two steps a byte whatever a DTU sends; and a DTU
// that keeps talking holds the configuration channel no longer than the
// collection limit, other clicks saying meanwhile that they wait.
#include "UpgradeFixture.h"
#include "support/HexText.h"
#include "support/QtPrinters.h"
#include "support/ReplyLines.h"
#include "support/SecretChecks.h"

#include "dialogs/framework/ConfigChannel.h"
#include "dialogs/framework/FrameLog.h"

#include <memory>
#include <optional>
#include <utility>

using namespace quoritest;

namespace {

const QString Busy = QStringLiteral("[其他操作正在进行，请稍后再试]");

// The two generations: a configuration dialog, the download dialog of the
// same DTUs, and a read reply with the password "S3cr3t".
struct Generation {
    const char* name;
    const char* version;
    ConfigDialogClass configClass;
    QString config;
    QString readButton;
    QString upgrade;
    QByteArray query;
    QByteArray versionReply;
    QString versionText;
    QByteArray head;    // a read reply's, up to the password's value
    QByteArray plain;   // a whole read reply without a password
};

const QByteArray Password = "S3cr3t";

const Generation kGenerations[] = {
    {"one-byte", "BVT300 AE V2", ConfigDialogClass::TfrmRemoteCfg, "TfrmRemoteCfg", "suiButton14",
     "TfrmRemoteUpgrade", H("0D"), QByteArray("\x06V1.8.3"), QStringLiteral("版本号：V1.8.3"), H("A0" "0007" "40"),
     H("A0" "0002" "3001")},
    {"ARM", "BVK7 ARM32 V3.1", ConfigDialogClass::Tfrmremotecfg32, "Tfrmremotecfg32", "suiButton14",
     "TfrmUpgradeArm", H("E001"), H("E001") + char(10) + H("0000") + "ARM-3.4", QStringLiteral("版本号：ARM-3.4"),
     H("E000" "0008" "0031"), H("E000" "0003" "0040" "08")},
};

// A device that answers the first read request with the reply cut after
// "S3" and the rest four seconds later, and every other request as its
// rules say.
void AnswerFirstReadCut(ConfigDevice& device, const Generation& g)
{
    const QByteArray reply = g.head + Password;
    const qsizetype cut = g.head.size() + 2;
    device.responder = [answered = std::make_shared<bool>(false), first = reply.first(cut), rest = reply.sliced(cut),
                        &g](int, const QByteArray& request) -> std::optional<AnswerTable::Answer> {
        if (request.startsWith(g.query) || std::exchange(*answered, true))
            return std::nullopt;
        return AnswerTable::Answer{{100, first}, {4100, rest}};
    };
}

struct SourceMaskingTest : UpgradeFixture {
    // Everything the windows show, searched for the password's rest.
    QString revealed(const QStringList& windows)
    {
        QStringList answers;
        for (const QString& w : windows)
            answers += DriverAnswers(w);
        return Revealing(answers, QStringLiteral("cr3t"));
    }
    bool storedFor(const QByteArray& id, const QByteArray& bytes)
    {
        std::lock_guard<std::recursive_mutex> guard(engine().Lock);
        return engine().FindDTU(id)->Extras().ConfigReply == bytes;
    }
};

} // namespace

TEST_F(SourceMaskingTest, TheRestOfAPasswordCutInItsReplyStaysHiddenWhateverCameInBetween)
{
    enum Between { LaterStepsOfTheRead, AnotherDtusReply, TheVersionQuery };
    struct Case {
        const char* what;
        Between between;
    } cases[] = {
        {"the same dialog's next read step takes the rest", LaterStepsOfTheRead},
        {"the dialog reads another DTU before its own rest comes", AnotherDtusReply},
        {"the download dialog's version query takes the rest", TheVersionQuery},
    };
    int n = 0;
    for (const Generation& g : kGenerations) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(g.name) + ": " + c.what);
            const QByteArray id = QByteArray("CUT0000") + QByteArray::number(++n);
            const QByteArray other = QByteArray("OTH0000") + QByteArray::number(n);
            ConfigDevice& device = online(id, g.version);
            ConfigDevice& otherDevice = online(other, g.version);
            otherDevice.otherwise(ConfigDevice::Reply(g.plain));
            device.on(g.query, ConfigDevice::Late(6000, g.versionReply));
            device.otherwise(ConfigDevice::Silence());
            AnswerFirstReadCut(device, g);
            ASSERT_NE(open(id, g.configClass), nullptr);
            QStringList windows = {g.config};

            switch (c.between) {
            case LaterStepsOfTheRead:
                // The rest comes while the read's second step waits.
                click(g.config + "/" + g.readButton);
                break;
            case AnotherDtusReply: {
                // The dialog is closed while the second step waits (its wait
                // ends), opened for the other DTU and read there; then the
                // rest comes, and the dialog, opened for its DTU again,
                // finds it stored before its next request.
                AtTime close(clock, clock.now() + 1000, [&] { qobject_cast<QWidget*>(UiDriver::find(g.config))->close(); });
                click(g.config + "/" + g.readButton);
                ASSERT_NE(open(other, g.configClass), nullptr);
                click(g.config + "/" + g.readButton);
                ASSERT_EQ(result(g.config), QStringLiteral("[参数读取完毕]"));
                clock.pass(4000);
                ASSERT_TRUE(waitUntil([&] { return !storedFor(id, {}); }));
                ASSERT_NE(open(id, g.configClass), nullptr);
                click(g.config + "/" + g.readButton);
                break;
            }
            case TheVersionQuery: {
                // The read ends when the dialog is closed during its second
                // step; the version query then waits when the rest comes.
                AtTime close(clock, clock.now() + 1000, [&] { qobject_cast<QWidget*>(UiDriver::find(g.config))->close(); });
                click(g.config + "/" + g.readButton);
                DownloadWindow* upgrade = openUpgrade<DownloadWindow>(id);
                ASSERT_NE(upgrade, nullptr);
                windows << g.upgrade;
                click(g.upgrade + "/N3");
                // Not taken for a version: the query waits on for its own.
                EXPECT_EQ(progressLog(upgrade), QStringList({g.versionText}));
                EXPECT_EQ(frameLog(upgrade).filter(QStringLiteral("(迟到的应答，已丢弃)")).size(), 1);
                EXPECT_TRUE(frameLog(upgrade).contains(HiddenReplyLine(g.versionReply)));
                CloseDialogWindow(upgrade);
                break;
            }
            }
            // Whichever window logged the rest, it hid every byte of it.
            bool restLogged = false;
            for (const QString& w : windows)
                for (const QString& line : lines(w + "/Memo1"))
                    restLogged = restLogged || (line.startsWith(QStringLiteral("上行：** ** ** ** ")));
            EXPECT_TRUE(restLogged);
            EXPECT_EQ(revealed(windows), QString());
            device.responder = nullptr;
        }
    }
}

TEST_F(SourceMaskingTest, AReadAllHidesOnlyThePasswordsItsRepliesOwnRecordsHold)
{
    // The centre list opens the second reply; its record head 00 40 79 (63
    // characters) or 00 33 79 (50) reads, behind a reply that ended, as the
    // head of a password's record: the replies that follow are not taken
    // for its value. 62 characters (00 3F) reads as no password.
    ConfigDevice& device = online("LST00001", "BVT300 AE V2");
    ASSERT_NE(open("LST00001"), nullptr);
    const QString F = QStringLiteral("TfrmRemoteCfg");
    const QByteArray basic = H("A0" "0002" "3001" "0007" "40") + "k7Qw2Z";
    const QByteArray intervals = H("A0" "0002" "8601" "0003" "89000A" "0003" "90003C");
    for (const int length : {62, 63, 50}) {
        SCOPED_TRACE(length);
        QByteArray list;
        while (list.size() < length)
            list += "centre" + QByteArray::number(list.size() % 10) + ".example.com,";
        list = list.left(length);
        const QByteArray centres = H("A0") + H("00") + char(length + 1) + H("79") + list + H("0006" "7A") + "65000"
                                   + H("0001" "7B") + H("0001" "7C");
        device.clearRules();
        device.onHex("4F", ConfigDevice::Reply(basic));
        device.onHex("4F797A7B7C", ConfigDevice::Reply(centres));
        device.onHex("4F868990", ConfigDevice::Reply(intervals));
        open("LST00001");
        click(F + "/suiButton14");
        EXPECT_EQ(result(F), QStringLiteral("[参数读取完毕]"));
        EXPECT_EQ(valueOf(F, "79"), QString::fromLatin1(list));
        const QStringList log = lines(F + "/Memo1");
        // The password's record, head and value, hides.
        EXPECT_TRUE(log.contains(ReplyLogLine(basic, {{5, 9}})));
        EXPECT_TRUE(log.contains(ReplyLogLine(centres))) << log.join('\n').toStdString();
        EXPECT_TRUE(log.contains(ReplyLogLine(intervals)));
    }
}

TEST_F(SourceMaskingTest, ACellularRecordFindsItsCellAndItsMaskByItsWholeId)
{
    // The cellular dialog's records carry two-byte ids; one that merely
    // ends like a password's (01 31) is no password's: it fills no cell
    // (the password's stays empty) and, an id without a row, hides in the
    // frame log, as the password's own record does.
    ConfigDevice& device = online("RMX00001", "RM5200 V2.1");
    ASSERT_NE(open("RMX00001", ConfigDialogClass::TfrmRemoteCfgRM), nullptr);
    const QByteArray wider = H("0005" "0131" "414243");
    const QByteArray password = H("0008" "0031") + "k7Qw2Z";
    const QByteArray plain = H("000A" "0030") + "ABC00001";
    device.otherwise(ConfigDevice::Reply(H("E000") + wider + plain));
    click("TfrmRemoteCfgRM/btRead");
    EXPECT_EQ(valueOf("TfrmRemoteCfgRM", "31"), QString());
    EXPECT_EQ(valueOf("TfrmRemoteCfgRM", "30"), QStringLiteral("ABC00001"));
    EXPECT_TRUE(lines("TfrmRemoteCfgRM/Memo1").contains(ReplyLineOf({{H("E000")}, {wider, false}, {plain}})));

    device.clearRules();
    device.otherwise(ConfigDevice::Reply(H("E000") + password + wider + plain));
    click("TfrmRemoteCfgRM/btRead");
    EXPECT_EQ(valueOf("TfrmRemoteCfgRM", "31"), QStringLiteral("******"));
    EXPECT_TRUE(
        lines("TfrmRemoteCfgRM/Memo1").contains(ReplyLineOf({{H("E000")}, {password + wider, false}, {plain}})));
    EXPECT_EQ(Revealing(DriverAnswers("TfrmRemoteCfgRM"), QStringLiteral("k7Qw2Z")), QString());
}

namespace {

// A DTU that goes on talking: three bytes every 300 ms of virtual time,
// from `from` on, for as long as the scope lasts (at most `until`).
class Chatter : public TestClockListener {
public:
    Chatter(TestWaitClock& clock, ConfigDevice& device, qint64 from, qint64 until)
        : clock_(clock), device_(device), next_(from), until_(until)
    {
        clock_.add(this);
    }
    ~Chatter() override { clock_.remove(this); }
    void advanceTo(qint64 now) override
    {
        for (; next_ <= now && next_ < until_; next_ += 300)
            device_.send(H("0A0B0C"));
    }
    bool quiet() const override { return true; }

private:
    TestWaitClock& clock_;
    ConfigDevice& device_;
    qint64 next_;
    qint64 until_;
};

} // namespace

TEST_F(SourceMaskingTest, ADtuThatKeepsTalkingHoldsTheChannelNoLongerThanTheCollectionLimit)
{
    // The chatty DTU answers the read and then never falls silent; another
    // DTU's dialog and its download dialog are clicked meanwhile.
    ConfigDevice& chatty = online("CHT00001", "BVT300 AE V2");
    ConfigDevice& quiet = online("QUT00001", "BVK7 ARM32 V3.1");
    chatty.onHex("4F", ConfigDevice::Reply(H("A0" "0002" "3001")));
    chatty.otherwise(ConfigDevice::Silence());
    quiet.on(H("E001"), ConfigDevice::Reply(H("E001") + char(10) + H("0000") + "ARM-3.4"));
    quiet.otherwise(ConfigDevice::Reply(H("E000" "0003" "0040" "08")));
    ASSERT_NE(open("CHT00001"), nullptr);
    ASSERT_NE(open("QUT00001", ConfigDialogClass::Tfrmremotecfg32), nullptr);
    DownloadWindow* upgrade = openUpgrade<DownloadWindow>("QUT00001");
    ASSERT_NE(upgrade, nullptr);

    const qint64 start = clock.now();
    Chatter chatter(clock, chatty, start + 200, start + 300000);
    AtTime meanwhile(clock, start + 5000, [&] {
        click("Tfrmremotecfg32/suiButton14");
        click("TfrmUpgradeArm/N3");
    });
    click("TfrmRemoteCfg/suiButton14");
    // Its read gave up collecting at the one limit of the operation, and
    // says its reply was cut.
    EXPECT_LE(clock.now() - start, 20000 + 3000);
    EXPECT_EQ(result("TfrmRemoteCfg"), QStringLiteral("[参数读取失败，返回数据不完整！]"));
    EXPECT_TRUE(meanwhile.done);
    EXPECT_EQ(result("Tfrmremotecfg32"), Busy);
    EXPECT_EQ(resultOf(upgrade), Busy);
    EXPECT_TRUE(quiet.requests.isEmpty());

    // The channel is free again while the DTU still talks.
    click("Tfrmremotecfg32/suiButton14");
    EXPECT_EQ(result("Tfrmremotecfg32"), QStringLiteral("[参数读取完毕]"));
    click("TfrmUpgradeArm/N3");
    EXPECT_EQ(progressLog(upgrade), QStringList({QStringLiteral("版本号：ARM-3.4")}));
}
