#pragma once
// A control with its service on loopback, configuration devices logged in
// as DTUs, the scripted prompts and the virtual wait clock; the dialogs are
// driven through the window driver (UiDriving.h), as a test from outside
// would.
#include "support/ConfigDevice.h"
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
        waitUntil([w] { return w->isActiveWindow(); }, 1000);
        clock.settle();
        return w;
    }
};

} // namespace quoritest
