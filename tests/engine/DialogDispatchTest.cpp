// Choosing and opening the configuration and firmware download dialogs.
#include "EngineFixture.h"
#include "TestDialogs.h"

#include "engine/DialogChoice.h"
#include "engine/RemoteCOM.h"
#include "platform/ui/ScriptedPrompts.h"
#include "support/LoopWait.h"

#include <QPointer>
#include <optional>

TEST(DialogChoice, ConfigurationDialogByVersionTextFirstMatchWins)
{
    struct Case {
        const char* version;
        ConfigDialogClass expected;
    } cases[] = {
        {"RM5200 V1", ConfigDialogClass::TfrmRemoteCfgRM},
        {"RM5200 WB- BVK7", ConfigDialogClass::TfrmRemoteCfgRM},
        {"WB-2 BVK7", ConfigDialogClass::TfrmBVWBCfg},
        {"x ZOVOVEZ", ConfigDialogClass::Tfrmremotecfg32},
        {"BVK7 A", ConfigDialogClass::Tfrmremotecfg32},
        {"BVT610 E4.48", ConfigDialogClass::Tfrmremotecfg32},
        {"BVT410 E4.4x", ConfigDialogClass::Tfrmremotecfg32},
        {"BVT610 E4.4", ConfigDialogClass::TfrmRemoteCfg},
        {"V3 AE", ConfigDialogClass::TfrmRemoteCfg},
        {"V3 A", ConfigDialogClass::TfrmRemoteCfgE},
        {"DUZ", ConfigDialogClass::TfrmRemoteCfgE},
        {"TKWS-1", ConfigDialogClass::TfrmRemoteCfgE},
        {"V3 a", ConfigDialogClass::TfrmRemoteCfg},
        {"", ConfigDialogClass::TfrmRemoteCfg},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialogClassName(ChooseConfigDialog(c.version)), std::string(DialogClassName(c.expected)))
            << c.version;
}

TEST(DialogChoice, UpgradeDialogByVersionText)
{
    // Texts with "WB-2", "RM5100" or "BVK7" choose the Arm dialog, and so does "x V2 y", while
    // "V2" and "x V2" do not. A "V2" at the very end of the text is therefore not enough to choose
    // it.
    for (const char* arm : {"WB-2 BVK7", "RM5100", "x V2 y", "BVK7"})
        EXPECT_EQ(ChooseUpgradeDialog(arm), UpgradeDialogClass::TfrmUpgradeArm) << arm;
    for (const char* older : {"", "V2", "x V2", "V3 AE", "DUZ"})
        EXPECT_EQ(ChooseUpgradeDialog(older), UpgradeDialogClass::TfrmRemoteUpgrade) << older;
}

namespace {

// Fixture for the dispatch tests. Message boxes go to the scripted prompts, where they are
// recorded, and three DTUs are registered before each test.
struct DialogDispatchTest : ControlFixture {
    ScriptedPrompts prompts;
    // Optional so the scope can be made after the base SetUp and dropped after the base TearDown.
    // Prompts raised while the fixture is built or torn down still reach the script.
    std::optional<ScopedPrompts> scope;

    void SetUp() override
    {
        ControlFixture::SetUp();
        scope.emplace(prompts);
        // Each registration must return 0. An ASSERT failing in SetUp stops the test before its
        // body runs.
        for (const char* id : {"ABC00001", "ABC00002", "ABC00003"})
            ASSERT_EQ(engine().RegisterDTU(id, "123456"), 0);
    }
    void TearDown() override
    {
        ControlFixture::TearDown();
        scope.reset();
    }
    // Marks a registered channel online with the given version text, with no connection behind it.
    // The id must be one registered in SetUp, because the found channel is used without a null
    // check.
    TDTUChannel* online(const QByteArray& id, const QByteArray& version = {})
    {
        TDTUChannel* c = engine().FindDTU(id);
        c->Status = csOnline;
        c->Version = version;
        return c;
    }
    // Only message prompts count. Caption and text are joined with "|", so the expected strings
    // below begin with "|" for an empty caption.
    QStringList messages() const
    {
        QStringList out;
        for (const auto& s : prompts.shown())
            if (s.kind == PromptKind::Message)
                out << s.caption + "|" + s.text;
        return out;
    }
};

} // namespace

// An unknown id and a disconnected DTU both get the configuration message. For an upgrade, only
// the disconnected DTU gets one, so three messages are expected and no dialog of either kind is
// left behind.
TEST_F(DialogDispatchTest, OfflineOrUnknownDtusGetTheirMessageBoxes)
{
    RecordingDialogClasses classes;
    engine().FindDTU("ABC00002")->Status = csDisconnected;
    control.RemoteCfg("NOSUCH01");
    control.RemoteCfg("ABC00002");
    control.RemoteUpgrade("NOSUCH01"); // nothing at all
    control.RemoteUpgrade("ABC00002");
    EXPECT_EQ(messages(), QStringList({"|DTU不在线,不能进行远程设置", "|DTU不在线,不能进行远程设置",
                                       "|DTU不在线,不能进行远程升级"}));
    EXPECT_EQ(control.remoteDialogs().OpenUpgradeCount(), 0);
    EXPECT_EQ(control.remoteDialogs().ExistingConfig(ConfigDialogClass::TfrmRemoteCfg), nullptr);
}

TEST_F(DialogDispatchTest, WithoutDialogClassesNothingOpens)
{
    // With the recorder built with true, neither call shows a prompt, binds an upgrade dialog or
    // sets the shared remote's ID.
    RecordingDialogClasses none(true);
    TDTUChannel* c = online("ABC00001");
    control.RemoteCfg("ABC00001");
    control.RemoteUpgrade("ABC00001");
    EXPECT_TRUE(prompts.shown().isEmpty());
    EXPECT_EQ(c->Extras().UpgradeForm, nullptr);
    EXPECT_EQ(control.remoteDialogs().ExistingConfig(ConfigDialogClass::TfrmRemoteCfg), nullptr);
    EXPECT_TRUE(control.sharedRemote()->RemoteID.isEmpty());
}

TEST_F(DialogDispatchTest, EachConfigurationDialogTalksToTheDtuItWasLastOpenedFor)
{
    RecordingDialogClasses classes;
    online("ABC00001");
    online("ABC00002");
    // The "RM5200" version sends ABC00003 to the RM dialog class. The two DTUs with an empty
    // version go to TfrmRemoteCfg, as the empty case in the first test does.
    online("ABC00003", "RM5200");
    // Preset to 17 so the test shows that opening the standard dialog sets the shared type to 16.
    control.sharedRemote()->RemoteType = 17;

    control.RemoteCfg("ABC00001");
    auto* standard = static_cast<RecordingConfigDialog*>(
        control.remoteDialogs().ExistingConfig(ConfigDialogClass::TfrmRemoteCfg));
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->prepared, 1);
    EXPECT_EQ(standard->lbDTUInfo, "DTUID:ABC00001");
    EXPECT_TRUE(standard->isVisible());
    EXPECT_EQ(&standard->shared, control.sharedRemote());
    EXPECT_EQ(control.sharedRemote()->RemoteID, "ABC00001");
    EXPECT_EQ(control.sharedRemote()->RemoteType, 16);
    EXPECT_EQ(standard->target, "ABC00001");

    // A second DTU reuses the same dialog object. It is prepared again, so the count reaches 2,
    // and it is pointed at the new DTU.
    control.RemoteCfg("ABC00002");
    EXPECT_EQ(control.remoteDialogs().ExistingConfig(ConfigDialogClass::TfrmRemoteCfg), standard);
    EXPECT_EQ(standard->prepared, 2);
    EXPECT_EQ(standard->lbDTUInfo, "DTUID:ABC00002");
    EXPECT_EQ(standard->target, "ABC00002");

    // Another class opens its own dialog; the first one keeps its DTU,
    // although the shared handle moved on.
    control.RemoteCfg("ABC00003");
    auto* cellular = static_cast<RecordingConfigDialog*>(
        control.remoteDialogs().ExistingConfig(ConfigDialogClass::TfrmRemoteCfgRM));
    ASSERT_NE(cellular, nullptr);
    EXPECT_EQ(control.sharedRemote()->RemoteID, "ABC00003");
    EXPECT_EQ(cellular->target, "ABC00003");
    EXPECT_EQ(standard->target, "ABC00002");
    EXPECT_EQ(standard->lbDTUInfo, "DTUID:ABC00002");
    EXPECT_TRUE(prompts.shown().isEmpty());

    // Closing only hides; DeInit frees both.
    QPointer<QWidget> a(standard), b(cellular);
    // Closing only hides the dialog. The next RemoteCfg finds the same object and shows it again.
    standard->close();
    control.RemoteCfg("ABC00001");
    EXPECT_EQ(control.remoteDialogs().ExistingConfig(ConfigDialogClass::TfrmRemoteCfg), standard);
    EXPECT_TRUE(standard->isVisible());
    control.DeInit();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

TEST_F(DialogDispatchTest, HostConfigurationRequestsAreLoggedByTheCellularDialogOnceItExists)
{
    RecordingDialogClasses classes;
    online("ABC00001", "RM5200");
    online("ABC00002");
    control.RemoteCfg("ABC00001");
    auto* cellular = static_cast<RecordingConfigDialog*>(
        control.remoteDialogs().ExistingConfig(ConfigDialogClass::TfrmRemoteCfgRM));
    ASSERT_NE(cellular, nullptr);
    EXPECT_TRUE(cellular->log.isEmpty());
    cellular->hide();

    // All three requests are logged by the hidden RM dialog, even those for another DTU and for an
    // unknown id. The write of 0x0030 with "12345678" is logged as 00 30 followed by 31 to 38, the
    // bytes of the text.
    engine().CfgReset("ABC00002");
    engine().CfgGetParam("NOSUCH01", QByteArray::fromHex("3031"));
    engine().CfgWriteParam("ABC00001", 0x0030, "12345678");
    EXPECT_EQ(cellular->log, QStringList({QStringLiteral("下行：E0 06 "), QStringLiteral("下行：E0 00 30 31 "),
                                          QStringLiteral("下行：00 30 31 32 33 34 35 36 37 38 ")}));
}

TEST_F(DialogDispatchTest, EachDtuHasItsOwnUpgradeDialogAndHandle)
{
    RecordingDialogClasses classes;
    // "WB-2 BVK7" selects the Arm upgrade dialog. The empty version of ABC00002 selects
    // TfrmRemoteUpgrade.
    TDTUChannel* a = online("ABC00001", "WB-2 BVK7");
    TDTUChannel* b = online("ABC00002");

    control.RemoteUpgrade("ABC00001");
    auto* first = dynamic_cast<RecordingUpgradeDialog*>(a->Extras().UpgradeForm);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->cls, UpgradeDialogClass::TfrmUpgradeArm);
    EXPECT_EQ(first->prepared, 1);
    EXPECT_EQ(first->lbDTUInfo, "DTUID:ABC00001");
    EXPECT_TRUE(first->isVisible());
    ASSERT_NE(first->Remote(), nullptr);
    EXPECT_EQ(first->Remote()->RemoteID, "ABC00001");
    // Each upgrade dialog gets its own remote handle with type 17, apart from the shared handle
    // that configuration dialogs set to 16.
    EXPECT_EQ(first->Remote()->RemoteType, 17);
    EXPECT_EQ(first->Remote()->RemoteEngine, &engine());
    EXPECT_NE(first->Remote(), control.sharedRemote());

    // Again for the same DTU: the same dialog, shown as it is.
    first->hide();
    a->Version = "V3"; // would choose the other class now
    first->Remote()->RemoteType = 16;
    // Reopening reuses the bound dialog as it is. It is not prepared again, the new version is not
    // consulted and the changed RemoteType stays.
    control.RemoteUpgrade("ABC00001");
    EXPECT_EQ(a->Extras().UpgradeForm, first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->prepared, 1);
    EXPECT_EQ(first->Remote()->RemoteType, 16);

    control.RemoteUpgrade("ABC00002");
    auto* second = dynamic_cast<RecordingUpgradeDialog*>(b->Extras().UpgradeForm);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->cls, UpgradeDialogClass::TfrmRemoteUpgrade);
    EXPECT_NE(second->Remote(), first->Remote());
    EXPECT_EQ(second->Remote()->RemoteID, "ABC00002");
    EXPECT_EQ(control.remoteDialogs().OpenUpgradeCount(), 2);

    // Closed for good: unbound from its DTU and freed; the next call opens a new one.
    QPointer<QWidget> gone(first);
    // Closing unbinds the dialog from its DTU at once, but it is freed only later. The test
    // therefore waits up to 10 s for the guard to clear before checking the open count.
    first->close();
    EXPECT_EQ(a->Extras().UpgradeForm, nullptr);
    quoritest::waitUntil([&] { return gone.isNull(); }, 10000);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(control.remoteDialogs().OpenUpgradeCount(), 1);
}

TEST_F(DialogDispatchTest, StopServiceClosesUpgradeDialogsAndDeInitFreesTheRest)
{
    RecordingDialogClasses classes;
    ASSERT_EQ(control.StartService(0), 0);
    TDTUChannel* a = online("ABC00001");
    control.RemoteUpgrade("ABC00001");
    ASSERT_NE(a->Extras().UpgradeForm, nullptr);
    QPointer<QWidget> closedByStop(a->Extras().UpgradeForm);

    // StopService unbinds the upgrade dialog at once and frees it later, as closing does.
    ASSERT_EQ(control.StopService(), 0);
    EXPECT_EQ(a->Extras().UpgradeForm, nullptr);
    quoritest::waitUntil([&] { return closedByStop.isNull(); }, 10000);
    EXPECT_TRUE(closedByStop.isNull());

    // A dialog whose DTU was removed stays open until DeInit.
    TDTUChannel* b = online("ABC00002");
    control.RemoteUpgrade("ABC00002");
    QPointer<QWidget> orphan(b->Extras().UpgradeForm);
    ASSERT_FALSE(orphan.isNull());
    // Removing the DTU leaves its dialog alive; only DeInit frees it.
    ASSERT_EQ(engine().RemoveDTU("ABC00002"), 0);
    EXPECT_FALSE(orphan.isNull());
    control.DeInit();
    EXPECT_TRUE(orphan.isNull());
}
