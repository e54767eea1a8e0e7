// Configuration dialogs of one control: each talks to the DTU it was last
// opened for, they make their requests one at a time, and a dialog that is
// re-opened for another DTU or freed while it waits ends its operation
// without showing it there.
#include "DialogFixture.h"

#include "dialogs/framework/CfgProtoA.h"
#include "dialogs/framework/FrameLog.h"
#include "dialogs/remote/RemoteConfigDialog.h"
#include "engine/RemoteCOM.h"

#include <QPointer>
#include <QWidget>

using namespace quoritest;

namespace {

// A second dialog class over the one-byte protocol: one row, the heartbeat
// interval, and a reply monitor.
class OtherConfigDialog : public RemoteConfigDialog {
public:
    OtherConfigDialog(TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel)
        : RemoteConfigDialog(MakeSetup(), shared, channel)
    {
        ArrangeStandard(QStringLiteral("DTU参数设置"), {}, nullptr);
    }

private:
    static ParamDialogSetup MakeSetup()
    {
        ParamDialogSetup setup;
        setup.objectName = QStringLiteral("OtherCfg");
        ParamRow row;
        row.paramId = 0x3D;
        row.caption = QStringLiteral("3D");
        row.name = QStringLiteral("心跳包时间间隔");
        row.editor = ParamEditor::box(5, KeySets::Digits);
        row.codec = ParamKinds::Word();
        setup.rows = {row};
        setup.protocol = std::make_unique<CfgProtoAProtocol>();
        setup.readSteps = {ParamReadStep{}};
        setup.replyMonitor = true;
        return setup;
    }
};

// The stand-in takes the place of the eDTU dialog class for the scope.
class OtherClassScope {
public:
    OtherClassScope()
    {
        saved_ = DialogClasses::SetConfigFactory(
            ConfigDialogClass::TfrmRemoteCfgE, [](TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel) {
                return std::make_unique<OtherConfigDialog>(shared, channel);
            });
    }
    ~OtherClassScope() { DialogClasses::SetConfigFactory(ConfigDialogClass::TfrmRemoteCfgE, saved_); }

private:
    ConfigDialogFactory saved_;
};

const QString Standard = QStringLiteral("TfrmRemoteCfg");
const QString Other = QStringLiteral("OtherCfg");

struct TwoDialogsTest : DialogFixture {
    OtherClassScope otherClass;
    ConfigDevice* a = nullptr;
    ConfigDevice* b = nullptr;

    void SetUp() override
    {
        DialogFixture::SetUp();
        a = &online("ABC00001", "BVT300 AE V2");
        b = &online("ABC00002", "DUZ 1.0");
        ASSERT_NE(open("ABC00001"), nullptr);
        ASSERT_NE(open("ABC00002", ConfigDialogClass::TfrmRemoteCfgE), nullptr);
        a->otherwise(ConfigDevice::Ack());
        b->otherwise(ConfigDevice::Ack());
    }

    void write(const QString& form, const QString& text)
    {
        select(form + "/ListView1", rowOf(form, "3D"));
        setText(form + "/GEdit", text);
        act({{"ui", "click"}, {"path", form + "/" + (form == Standard ? "suiButton2" : "btWrite")}});
    }
};

} // namespace

TEST_F(TwoDialogsTest, EachDialogWritesToItsOwnDtu)
{
    // The shared handle now points at B; the standard dialog is still A's.
    ASSERT_EQ(control.sharedRemote()->RemoteID, "ABC00002");
    EXPECT_EQ(get(Standard + "/lbDTUInfo").toString(), "DTUID:ABC00001");
    EXPECT_EQ(get(Other + "/lbDTUInfo").toString(), "DTUID:ABC00002");

    write(Standard, "300");
    EXPECT_EQ(a->requests, QList<QByteArray>({QByteArray::fromHex("3D012C")}));
    EXPECT_TRUE(b->requests.isEmpty());
    EXPECT_EQ(result(Standard), QStringLiteral("[参数设置成功]"));

    write(Other, "301");
    EXPECT_EQ(b->requests, QList<QByteArray>({QByteArray::fromHex("3D012D")}));
    EXPECT_EQ(a->requests.size(), 1);
    EXPECT_EQ(result(Other), QStringLiteral("[参数设置成功]"));
}

TEST_F(TwoDialogsTest, OneRequestAtATimeAcrossTheDialogs)
{
    a->clearRules();
    a->otherwise(ConfigDevice::Late(1000, QByteArray::fromHex("F0")));
    bool otherStarted = true;
    AtTime meanwhile(clock, 500, [&] {
        // Every start of the other dialog does nothing while A's write waits.
        write(Other, "301");
        click(Other + "/btRead");
        prompts.queueAccept();
        click(Other + "/N6");
        click(Other + "/N1");
        otherStarted = !prompts.shown().isEmpty();
        // Reading the other dialog's own device would not have taken A's
        // reply anyway; the point is nothing was sent.
    });
    write(Standard, "300");
    EXPECT_TRUE(meanwhile.done);
    EXPECT_FALSE(otherStarted);
    EXPECT_TRUE(b->requests.isEmpty());
    EXPECT_EQ(result(Standard), QStringLiteral("[参数设置成功]"));
    // Each refused click said so in the other dialog's status panel.
    EXPECT_EQ(result(Other), QStringLiteral("[其他操作正在进行，请稍后再试]"));

    // Once it ended, the other dialog works again.
    write(Other, "301");
    EXPECT_EQ(b->requests.size(), 1);
}

TEST_F(TwoDialogsTest, ReopenedForAnotherDtuWhileWaitingTheOperationEndsUnshown)
{
    ConfigDevice& c = online("ABC00003", "BVT300 AE V3");
    c.otherwise(ConfigDevice::Ack());
    a->clearRules();
    a->onHex("3D012C", ConfigDevice::Late(1000, QByteArray::fromHex("F0")));
    AtTime reopen(clock, 500, [&] { control.RemoteCfg("ABC00003"); });
    write(Standard, "300");
    ASSERT_TRUE(reopen.done);
    // The wait took A's acknowledgement from A's store, and nothing of it
    // shows in the dialog that now belongs to C.
    EXPECT_EQ(get(Standard + "/lbDTUInfo").toString(), "DTUID:ABC00003");
    EXPECT_EQ(valueOf(Standard, "3D"), "");
    EXPECT_EQ(result(Standard), "");
    EXPECT_EQ(lines(Standard + "/Memo1"), QStringList());
    EXPECT_TRUE(c.requests.isEmpty());
    {
        std::lock_guard<std::recursive_mutex> guard(engine().Lock);
        EXPECT_TRUE(engine().FindDTU("ABC00001")->Extras().ConfigReply.isEmpty());
    }

    // The next write goes to C.
    write(Standard, "302");
    EXPECT_EQ(c.requests, QList<QByteArray>({QByteArray::fromHex("3D012E")}));
    EXPECT_EQ(a->requests.size(), 1);
    EXPECT_EQ(valueOf(Standard, "3D"), "302");
}

TEST_F(TwoDialogsTest, TheControlEndingDuringAWaitFreesTheDialogsSafely)
{
    a->clearRules();
    a->otherwise(ConfigDevice::Silence());
    QPointer<QWidget> standard = control.remoteDialogs().ExistingConfig(ConfigDialogClass::TfrmRemoteCfg)->Window();
    AtTime end(clock, 500, [&] { control.DeInit(); });
    write(Standard, "300");
    EXPECT_TRUE(end.done);
    EXPECT_TRUE(standard.isNull());
    EXPECT_LT(clock.now(), 2000);
}

TEST_F(TwoDialogsTest, AReplyMonitorLogsWhatComesOutsideWaitsAndNeverTakesAWaitsReply)
{
    // What a DTU sends by itself is no read reply: each line hides all of
    // it, so the lines are counted.
    const QString log = Other + "/Memo1";
    const auto taken = [&] { return lines(log).count(QStringLiteral("上行：** ** ")); };
    b->send(QByteArray::fromHex("1122"));
    ASSERT_TRUE(waitUntil([&] { return taken() == 1; }));

    // While the standard dialog waits, the monitor reads nothing, not even
    // its own DTU's data; it takes it once the wait is over.
    a->clearRules();
    a->otherwise(ConfigDevice::Late(1000, QByteArray::fromHex("F0")));
    int linesDuring = -1;
    AtTime meanwhile(clock, 500, [&] {
        b->send(QByteArray::fromHex("3344"));
        pump(400); // several monitor ticks
        linesDuring = int(lines(log).size());
    });
    write(Standard, "300");
    EXPECT_EQ(linesDuring, 1);
    EXPECT_EQ(result(Standard), QStringLiteral("[参数设置成功]"));
    ASSERT_TRUE(waitUntil([&] { return taken() == 2; }));

    // A closed dialog reads nothing.
    qobject_cast<QWidget*>(UiDriver::find(Other))->close();
    b->send(QByteArray::fromHex("5566"));
    pump(400);
    EXPECT_EQ(taken(), 2);
    std::lock_guard<std::recursive_mutex> guard(engine().Lock);
    EXPECT_EQ(engine().FindDTU("ABC00002")->Extras().ConfigReply, QByteArray::fromHex("5566"));
}
