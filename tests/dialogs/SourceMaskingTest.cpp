// Passwords in what DTUs send on the configuration channel: a reply cut
// at any byte, its rest coming after something else (nothing, the same
// DTU's next reply, a login of the DTU, a piece that was lost, another
// DTU's reply, the version query of the DTU's download dialog), shows no
// byte of the password anywhere, and a reply that came in pieces is logged
// as one; replies are walked by their own records only (long centre lists
// read in a read-all, ids that merely end like a password's, a last record
// that runs past its reply); and a DTU that keeps talking, or sends a reply
// of many records, holds the configuration channel no longer than the
// collection limit and a few seconds, other clicks saying meanwhile that
// they wait; a reply the limit cut is said to be cut.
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

struct DialogKind;

struct SourceMaskingTest : UpgradeFixture {
    void cutAtEveryByte(const DialogKind& k);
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

namespace {

// A configuration dialog of each kind and a read reply of its protocol: a
// clear record, then the password's.
struct DialogKind {
    const char* form;
    ConfigDialogClass dialogClass;
    const char* version;
    const char* readButton;
    int idWidth;
    int plainId;
    QByteArray plainValue;
    int passwordId;
};

const DialogKind kKinds[] = {
    {"TfrmRemoteCfg", ConfigDialogClass::TfrmRemoteCfg, "BVT300 AE V2", "suiButton14", 1, 0x3E, "ABC00001", 0x40},
    {"TfrmRemoteCfgE", ConfigDialogClass::TfrmRemoteCfgE, "DUZ-E V2.1", "btRead", 1, 0x3C, "EDT00001", 0x3F},
    {"Tfrmremotecfg32", ConfigDialogClass::Tfrmremotecfg32, "BVK7 ARM32 V3.1", "suiButton14", 2, 0x0030, "ABC00001",
     0x0031},
    {"TfrmBVWBCfg", ConfigDialogClass::TfrmBVWBCfg, "BVWB-100 V1.2", "btRead", 2, 0x0030, "ABC00001", 0x0031},
    {"TfrmRemoteCfgRM", ConfigDialogClass::TfrmRemoteCfgRM, "RM5200 V2.1", "btRead", 2, 0x0030, "ABC00001", 0x0031},
};

QByteArray RecordOf(const DialogKind& k, int id, const QByteArray& value, qsizetype length = -1)
{
    const qsizetype l = length >= 0 ? length : value.size() + k.idWidth;
    QByteArray r;
    r.append(char(l >> 8)).append(char(l & 0xFF));
    if (k.idWidth == 2)
        r.append(char(id >> 8));
    r.append(char(id & 0xFF));
    return r + value;
}

QByteArray HeadOf(const DialogKind& k)
{
    return k.idWidth == 1 ? H("A0") : H("E000");
}

} // namespace

// A read of the kind's dialog whose reply is cut at each of its bytes.
void SourceMaskingTest::cutAtEveryByte(const DialogKind& k)
{
    // Pieces of one reply: the first at 100 ms, the rest at once behind it
    // (joined into one line), or seconds later (after the wait gave up,
    // the read's later steps answered meanwhile), or after the DTU logged
    // in again, or right behind the first so that the first is lost.
    enum Between { Nothing, NextReply, Relogin, LostPiece };
    const Between modes[] = {Nothing, NextReply, Relogin, LostPiece};
    {
        const QString F = QString::fromLatin1(k.form);
        const QByteArray plain = RecordOf(k, k.plainId, k.plainValue);
        const QByteArray secret = RecordOf(k, k.passwordId, Password);
        const QByteArray reply = HeadOf(k) + plain + secret;
        const QString whole = ReplyLineOf({{HeadOf(k) + plain}, {secret, false}});
        const QByteArray id = QByteArray("EVB") + QByteArray(k.form).right(5);
        ConfigDevice& device = online(id, k.version);
        ASSERT_NE(open(id, k.dialogClass), nullptr);
        for (qsizetype cut = 1; cut < reply.size(); ++cut) {
            for (const Between mode : modes) {
                SCOPED_TRACE(std::string(k.form) + " cut at " + std::to_string(cut) + " mode " + std::to_string(mode));
                const QByteArray first = reply.first(cut);
                const QByteArray rest = reply.sliced(cut);
                device.clearRules();
                AnswerTable::Answer answer;
                switch (mode) {
                case Nothing: answer = {{100, first}, {300, rest}}; break;
                case NextReply:
                case Relogin: answer = {{100, first}, {4100, rest}}; break;
                case LostPiece: answer = {{100, first}, {100, rest}}; break;
                }
                device.responder = [answered = std::make_shared<bool>(false),
                                    answer](int, const QByteArray&) -> std::optional<AnswerTable::Answer> {
                    if (std::exchange(*answered, true))
                        return std::nullopt;
                    return answer;
                };
                device.otherwise(ConfigDevice::Reply(HeadOf(k) + plain));
                const qsizetype logged = lines(F + "/Memo1").size();
                if (mode == Relogin) {
                    AtTime relogin(clock, clock.now() + 2000, [&] { EXPECT_TRUE(device.relogin()); });
                    click(F + "/" + k.readButton);
                } else {
                    click(F + "/" + k.readButton);
                }
                if (mode == NextReply || mode == Relogin) {
                    // The rest is taken by the next read (or the monitor),
                    // masked on its own.
                    clock.pass(5000);
                    click(F + "/" + k.readButton);
                }
                device.responder = nullptr;
                const QStringList log = lines(F + "/Memo1").mid(logged);
                if (mode == Nothing)
                    EXPECT_TRUE(log.contains(whole)) << log.join('\n').toStdString();
                EXPECT_EQ(Revealing(log, QString::fromLatin1(Password)), QString());
                EXPECT_EQ(Revealing(log, QStringLiteral("cr3t")), QString());
                EXPECT_EQ(Revealing(log, QStringLiteral("3cr3")), QString());
            }
        }
        // Nor do the cells or any other part of the window.
        EXPECT_EQ(Revealing(DriverAnswers(F), QString::fromLatin1(Password)), QString());
        EXPECT_EQ(Revealing(DriverAnswers(F), QStringLiteral("cr3t")), QString());
    }
}

TEST_F(SourceMaskingTest, APasswordCutAtEveryByteShowsNowhereStandard) { cutAtEveryByte(kKinds[0]); }
TEST_F(SourceMaskingTest, APasswordCutAtEveryByteShowsNowhereEDtu) { cutAtEveryByte(kKinds[1]); }
TEST_F(SourceMaskingTest, APasswordCutAtEveryByteShowsNowhereArm32) { cutAtEveryByte(kKinds[2]); }
TEST_F(SourceMaskingTest, APasswordCutAtEveryByteShowsNowhereBroadcast) { cutAtEveryByte(kKinds[3]); }
TEST_F(SourceMaskingTest, APasswordCutAtEveryByteShowsNowhereCellular) { cutAtEveryByte(kKinds[4]); }

TEST_F(SourceMaskingTest, ALastRecordRunningPastItsReplyHidesItsRestAndLeavesTheNextReplyWhole)
{
    // Its length runs past the reply: it and what follows hide; the next
    // read's reply is walked from its own head, its password hidden and its
    // other record shown.
    int n = 0;
    for (const DialogKind& k : kKinds) {
        const QString F = QString::fromLatin1(k.form);
        SCOPED_TRACE(k.form);
        const QByteArray plain = RecordOf(k, k.plainId, k.plainValue);
        const QByteArray secret = RecordOf(k, k.passwordId, Password);
        const QByteArray id = QByteArray("OVL0000") + QByteArray::number(++n);
        ConfigDevice& device = online(id, k.version);
        ASSERT_NE(open(id, k.dialogClass), nullptr);
        for (const QByteArray& overlong : {RecordOf(k, k.plainId, "ABC", 40), RecordOf(k, k.passwordId, "S3c", 40)}) {
            device.clearRules();
            device.responder = [answered = std::make_shared<bool>(false), r = HeadOf(k) + plain + overlong](
                                   int, const QByteArray&) -> std::optional<AnswerTable::Answer> {
                if (std::exchange(*answered, true))
                    return std::nullopt;
                return ConfigDevice::Reply(r);
            };
            device.otherwise(ConfigDevice::Reply(HeadOf(k) + secret + plain));
            open(id, k.dialogClass);
            click(F + "/" + k.readButton);
            click(F + "/" + k.readButton);
            device.responder = nullptr;
            const QStringList log = lines(F + "/Memo1");
            EXPECT_TRUE(log.contains(ReplyLineOf({{HeadOf(k) + plain}, {overlong, false}}))) << log.join('\n').toStdString();
            EXPECT_TRUE(log.contains(ReplyLineOf({{HeadOf(k)}, {secret, false}, {plain}}))) << log.join('\n').toStdString();
            EXPECT_EQ(Revealing(DriverAnswers(F), QString::fromLatin1(Password)), QString());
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

TEST_F(SourceMaskingTest, EveryKindOfDialogHoldsTheChannelAboutOneLimitUnderAChattyDtu)
{
    // Each dialog's read-all against a DTU that never falls silent: all of
    // its steps together collect for one limit.
    int n = 0;
    for (const DialogKind& k : kKinds) {
        SCOPED_TRACE(k.form);
        const QString F = QString::fromLatin1(k.form);
        const QByteArray id = QByteArray("CHK0000") + QByteArray::number(++n);
        ConfigDevice& device = online(id, k.version);
        device.otherwise(ConfigDevice::Reply(HeadOf(k)));
        ASSERT_NE(open(id, k.dialogClass), nullptr);
        const qint64 start = clock.now();
        Chatter chatter(clock, device, start + 150, start + 600000);
        click(F + "/" + k.readButton);
        EXPECT_LE(clock.now() - start, 20000 + 3000);
        EXPECT_EQ(result(F), QStringLiteral("[参数读取失败，返回数据不完整！]"));
        EXPECT_EQ(device.requests.size(), 1);
    }
}

TEST_F(SourceMaskingTest, AReplyOfManyRecordsIsShownWithOnePausePerRow)
{
    // 16 kB of four-byte records of one row, in 1 kB packets: its cell is
    // paced once, not 4 000 times.
    ConfigDevice& device = online("MNY00001", "BVT300 AE V2");
    QByteArray reply = H("A0");
    while (reply.size() < 16384)
        reply += H("00023001");
    AnswerTable::Answer parts;
    for (qsizetype at = 0, i = 0; at < reply.size(); at += 1024, ++i)
        parts.append({int(100 + 20 * i), reply.mid(at, 1024)});
    device.onHex("4F", parts);
    device.otherwise(ConfigDevice::Reply(H("A0")));
    ASSERT_NE(open("MNY00001"), nullptr);
    const qint64 start = clock.now();
    click("TfrmRemoteCfg/suiButton14");
    EXPECT_EQ(result("TfrmRemoteCfg"), QStringLiteral("[参数读取完毕]"));
    EXPECT_EQ(valueOf("TfrmRemoteCfg", "30"), QStringLiteral("用户控制模式"));
    // The steps' first polls, their 410 ms of silence, a pause per row.
    EXPECT_LE(clock.now() - start, 5000);
}

TEST_F(SourceMaskingTest, AReplySlowerThanTheLimitIsSaidToBeCutAndFillsNoCellWithACutValue)
{
    // The basic set's reply comes in 6-byte pieces every 350 ms, 22.4 s for
    // all of it: the limit ends it inside the centre address's record.
    ConfigDevice& device = online("SLW00001", "BVT300 AE V2");
    QByteArray centre = "center-six.example-operator.com.";
    const QByteArray head = H("A0" "0002" "3001" "0009" "3E") + "ABC00001";
    while (head.size() + 3 + centre.size() < 384)
        centre.prepend("x");
    const QByteArray reply = head + RecordOf(kKinds[0], 0x79, centre);
    AnswerTable::Answer parts;
    for (qsizetype at = 0, i = 0; at < reply.size(); at += 6, ++i)
        parts.append({int(100 + 350 * i), reply.mid(at, 6)});
    device.onHex("4F", parts);
    device.otherwise(ConfigDevice::Reply(H("A0" "0002" "8601")));
    ASSERT_NE(open("SLW00001"), nullptr);
    click("TfrmRemoteCfg/suiButton14");
    EXPECT_EQ(result("TfrmRemoteCfg"), QStringLiteral("[参数读取失败，返回数据不完整！]"));
    EXPECT_EQ(lastLog("TfrmRemoteCfg"), QStringLiteral("[参数读取失败，返回数据不完整！]"));
    // The whole records before the cut are shown; the cut value is not.
    EXPECT_EQ(valueOf("TfrmRemoteCfg", "30"), QStringLiteral("用户控制模式"));
    EXPECT_EQ(valueOf("TfrmRemoteCfg", "3E"), QStringLiteral("ABC00001"));
    EXPECT_EQ(valueOf("TfrmRemoteCfg", "79"), QString());
    // No later step was asked, so none took the reply's tail.
    EXPECT_EQ(device.requests, QList<QByteArray>({H("4F")}));
    EXPECT_EQ(valueOf("TfrmRemoteCfg", "86"), QString());
}
