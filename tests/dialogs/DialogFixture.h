#pragma once
// A control with its service on loopback, configuration devices logged in
// as DTUs, the scripted prompts and the virtual wait clock; the dialogs are
// driven through the window driver, as a test from outside would.
#include "support/ConfigDevice.h"
#include "support/LoopWait.h"
#include "support/TestWaitClock.h"

#include "dialogs/framework/WaitClock.h"
#include "engine/CMPPSet.h"
#include "engine/DataCenter.h"
#include "engine/Quorilink.h"
#include "engine/RemoteDialogs.h"
#include "platform/net/TcpServer.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/UiDriver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>

namespace quoritest {

// Runs a function once when the virtual time reaches `at` (an operator
// acting while a dialog waits).
class AtTime : public TestClockListener {
public:
    AtTime(TestWaitClock& clock, qint64 at, std::function<void()> act) : clock_(clock), at_(at), act_(std::move(act))
    {
        clock_.add(this);
    }
    ~AtTime() override { clock_.remove(this); }
    void advanceTo(qint64 now) override
    {
        if (!done && now >= at_) {
            done = true;
            act_();
        }
    }
    bool quiet() const override { return true; }
    bool done = false;

private:
    TestWaitClock& clock_;
    qint64 at_;
    std::function<void()> act_;
};

inline std::string JsonText(const QJsonValue& v)
{
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact).toStdString();
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

struct DialogFixture : ::testing::Test {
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

    // ---- the window driver
    QJsonObject ui(const QJsonObject& command) { return UiDriver::execute(command); }
    void act(const QJsonObject& command)
    {
        const QJsonObject answer = ui(command);
        EXPECT_FALSE(answer.contains(QStringLiteral("error"))) << JsonText(command) << " -> " << JsonText(answer);
    }
    QJsonObject getAll(const QString& path) { return ui({{"ui", "get"}, {"path", path}}); }
    QJsonValue get(const QString& path) { return getAll(path).value(QStringLiteral("ret")); }
    bool enabled(const QString& path) { return getAll(path).value(QStringLiteral("enabled")).toBool(); }
    bool visible(const QString& path) { return getAll(path).value(QStringLiteral("visible")).toBool(); }
    void click(const QString& path) { act({{"ui", "click"}, {"path", path}}); }
    void select(const QString& path, int row) { act({{"ui", "select"}, {"path", path}, {"row", row}}); }
    void setText(const QString& path, const QString& text) { act({{"ui", "set"}, {"path", path}, {"text", text}}); }
    void type(const QString& path, const QString& text) { act({{"ui", "type"}, {"path", path}, {"text", text}}); }
    void key(const QString& path, const QString& key) { act({{"ui", "key"}, {"path", path}, {"key", key}}); }
    void choose(const QString& path, const QString& text) { act({{"ui", "choose"}, {"path", path}, {"text", text}}); }

    QStringList lines(const QString& path)
    {
        QStringList out;
        for (const QJsonValue& v : get(path).toArray())
            out << v.toString();
        return out;
    }
    QList<QStringList> grid(const QString& path)
    {
        QList<QStringList> rows;
        for (const QJsonValue& r : get(path).toArray()) {
            QStringList cells;
            for (const QJsonValue& c : r.toArray())
                cells << c.toString();
            rows << cells;
        }
        return rows;
    }
    // The index of the grid row with this caption, or -1.
    int rowOf(const QString& form, const QString& caption)
    {
        const QList<QStringList> rows = grid(form + "/ListView1");
        for (int r = 0; r < rows.size(); ++r)
            if (rows[r].value(0) == caption)
                return r;
        return -1;
    }
    QString valueOf(const QString& form, const QString& caption)
    {
        const int r = rowOf(form, caption);
        return r < 0 ? QStringLiteral("(no row)") : grid(form + "/ListView1")[r].value(2);
    }
    QString result(const QString& form) { return lines(form + "/StatusBar1").value(3); }
    QString lastLog(const QString& form) { return lines(form + "/Memo1").value(lines(form + "/Memo1").size() - 1); }
};

} // namespace quoritest
