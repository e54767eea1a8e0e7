#pragma once
// A control with its service on loopback, configuration devices logged in
// as DTUs, the scripted prompts and the virtual wait clock; the dialogs are
// driven through the window driver (UiDriving.h), as a test from outside
// would. Writes and the confirmed commands (reset, factory defaults) of
// every parameter dialog run as tables of cases (expectWrite,
// expectConfirmed).
#include "support/ConfigDevice.h"
#include "support/HexText.h"
#include "support/LoopWait.h"
#include "support/TestWaitClock.h"
#include "support/UiDriving.h"

#include "dialogs/framework/WaitClock.h"
#include "engine/CMPPSet.h"
#include "engine/DataCenter.h"
#include "engine/Quorilink.h"
#include "engine/RemoteDialogs.h"
#include "platform/net/TcpServer.h"
#include "platform/ui/ScriptedPrompts.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quoritest {

struct DialogFixture : ::testing::Test, UiDriving {
    TQuorilink control;
    ScriptedPrompts prompts;
    TestWaitClock clock;
    std::optional<ScopedPrompts> promptScope;
    std::optional<ScopedWaitClock> clockScope;
    std::vector<std::unique_ptr<ConfigDevice>> devices;

    void SetUp() override
    {
        qunsetenv("QUORI_ACCESS_WORD");
        promptScope.emplace(prompts);
        clockScope.emplace(clock);
        ASSERT_EQ(control.Init(), 0);
        ASSERT_EQ(control.StartService(0), 0);
    }
    void TearDown() override
    {
        devices.clear();
        control.DeInit();
        clockScope.reset();
        promptScope.reset();
        qunsetenv("QUORI_ACCESS_WORD");
    }

    TDataCenter& engine() { return *control.engine(); }
    int port() { return engine().SocketSet->Server->port(); }

    // Registers the DTU and logs a configuration device in as it.
    ConfigDevice& online(const QByteArray& id, const QByteArray& version)
    {
        EXPECT_EQ(engine().RegisterDTU(id, "123456"), 0);
        devices.push_back(std::make_unique<ConfigDevice>(id, "123456", version));
        ConfigDevice& d = *devices.back();
        EXPECT_TRUE(d.login(port()));
        d.useClock(clock, [this, id] { return queuedFor(id); });
        return d;
    }

    // -1 once the control has no engine (nothing is on its way then).
    qsizetype queuedFor(const QByteArray& id)
    {
        if (!control.engine())
            return -1;
        std::lock_guard<std::recursive_mutex> guard(engine().Lock);
        const TDTUChannel* c = engine().FindDTU(id);
        if (!c)
            return -1;
        // A packet the connection took part of is counted as sent already.
        return qsizetype(c->QueueSentCount) + c->SendQueue.size();
    }

    // Opens the configuration dialog for the DTU and lets it settle (its
    // first activation rebuilds the table).
    QWidget* open(const QByteArray& id, ConfigDialogClass cls = ConfigDialogClass::TfrmRemoteCfg)
    {
        control.RemoteCfg(id);
        ConfigDialog* dialog = control.remoteDialogs().ExistingConfig(cls);
        if (!dialog)
            return nullptr;
        QWidget* w = dialog->Window();
        EXPECT_TRUE(waitUntil([w] { return w->isActiveWindow(); }, 20000)) << "the dialog was never activated";
        clock.settle();
        return w;
    }

    // A write of a text through a row's editor, the device's answer, and
    // what the dialog shows afterwards.
    struct WriteCase {
        const char* caption;
        QString text;
        const char* request; // hex; null: nothing may be sent
        ConfigDevice::Answer answer;
        QString result;
        QString value;                               // the row's value
        std::optional<QString> editor = std::nullopt; // the editor's text; unset: not looked at
    };
    // Runs the write against a device that answers only its request and
    // checks what went out and what the dialog shows; an unanswered request
    // waits out the 32 s acknowledgement.
    void expectWrite(const QString& form, const QString& writeButton, ConfigDevice& device, const WriteCase& c,
                     ListEntry list = ListEntry::Set)
    {
        const std::string what = std::string(c.caption) + " " + c.text.toStdString();
        device.clearRules();
        device.requests.clear();
        if (c.request)
            device.onHex(c.request, c.answer);
        editRow(form, c.caption, c.text, list);
        const qint64 before = clock.now();
        click(writeButton);
        EXPECT_EQ(device.requests, c.request ? HexList({c.request}) : QList<QByteArray>()) << what;
        EXPECT_EQ(result(form), c.result) << what;
        EXPECT_EQ(lastLog(form), c.result) << what;
        EXPECT_EQ(valueOf(form, c.caption), c.value) << what;
        if (c.editor) {
            EXPECT_EQ(editorText(form), *c.editor) << what;
        }
        EXPECT_TRUE(enabled(form + "/Panel1")) << what;
        if (c.request && c.answer.isEmpty()) {
            EXPECT_GE(clock.now() - before, 32000) << what;
        }
    }

    // A reset (menu item N6) or a restore of the factory defaults (N1),
    // confirmed or cancelled, the device's answer and the result shown.
    struct ConfirmedCase {
        const char* menu;
        bool confirm;
        ConfigDevice::Answer answer;
        const char* request; // hex; null: nothing may be sent
        QString result;
    };
    // Each asks first; cancelled, nothing is sent and the previous result
    // is logged once more.
    void expectConfirmed(const QString& form, ConfigDevice& device, const ConfirmedCase& c)
    {
        const bool reset = std::string(c.menu) == "N6";
        const std::string what = std::string(c.menu) + " " + c.result.toStdString();
        device.clearRules();
        device.requests.clear();
        device.otherwise(c.answer);
        prompts.clear();
        if (c.confirm)
            prompts.queueAccept();
        else
            prompts.queueReject();
        const qsizetype logBefore = lines(form + "/Memo1").size();
        click(form + "/" + c.menu);
        ASSERT_EQ(prompts.shown().size(), 1) << what;
        EXPECT_EQ(prompts.shown()[0].kind, PromptKind::OkCancel) << what;
        EXPECT_EQ(prompts.shown()[0].caption, QStringLiteral("提示")) << what;
        EXPECT_EQ(prompts.shown()[0].text,
                  reset ? QStringLiteral("真的要复位设备吗？") : QStringLiteral("真的要恢复出厂默认设置吗？"))
            << what;
        EXPECT_EQ(device.requests, c.request ? HexList({c.request}) : QList<QByteArray>()) << what;
        EXPECT_EQ(result(form), c.result) << what;
        EXPECT_EQ(lastLog(form), c.result) << what;
        if (!c.confirm) {
            EXPECT_EQ(lines(form + "/Memo1").size(), logBefore + 1) << what;
        }
    }
};

} // namespace quoritest
