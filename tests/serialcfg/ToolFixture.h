#pragma once
// The serial tool's main window against a serial configuration device on a
// pseudo-terminal pair (the port name COM1 maps to its slave end), with the
// scripted prompts and the virtual wait clock; the window is driven through
// the window driver, as a test from outside would.
#include "support/LoopWait.h"
#include "support/SerialConfigDevice.h"
#include "support/TestWaitClock.h"
#include "support/UiDriving.h"

#include "dialogs/framework/WaitClock.h"
#include "platform/ui/ScriptedPrompts.h"
#include "serialcfg/SensorTable.h"
#include "serialcfg/SerialFrameProtocol.h"
#include "serialcfg/Unit1.h"
#include "serialcfg/filetest.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

// Texts as text in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* os)
{
    *os << '{';
    for (const QString& t : texts)
        *os << " \"" << t.toStdString() << '"';
    *os << " }";
}

namespace quoritest {

inline const QString F = QStringLiteral("TForm1");

// The tool's frame log line of what the device sent: only the frame heads
// of read replies and their complete records of the table's ids that are
// no password show.
inline QString ToolReplyLine(const QByteArray& bytes)
{
    QSet<int> clear;
    QSet<int> secret;
    for (const ParamRow& row : SensorRows())
        (row.secret ? secret : clear).insert(row.paramId);
    return SerialFrameProtocol()
        .replyMask([clear, secret](int id) { return clear.contains(id) && !secret.contains(id); })
        .replyLine(bytes);
}
// Its line of bytes none of which a walk placed.
inline QString ToolHiddenLine(QByteArrayView bytes)
{
    return ReplyLogLine(bytes, {{0, bytes.size()}});
}

struct ToolFixture : ::testing::Test, UiDriving {
    TestWaitClock clock;
    SerialConfigDevice device;
    ScriptedPrompts prompts;
    std::optional<ScopedPrompts> promptScope;
    std::optional<ScopedWaitClock> clockScope;
    std::unique_ptr<TForm1> form;

    void SetUp() override
    {
        ASSERT_TRUE(device.isOpen());
        qunsetenv("QUORI_ACCESS_WORD");
        qputenv("QUORI_COM1", device.path().toLocal8Bit());
        promptScope.emplace(prompts);
        clockScope.emplace(clock);
        form = std::make_unique<TForm1>();
        device.useClock(clock, form->XMODEM1);
        form->show();
        // The first activation rebuilds the table and starts the monitor.
        ASSERT_TRUE(waitUntil([this] { return form->isActiveWindow(); }, 20000));
        clock.settle();
    }
    void TearDown() override
    {
        form.reset();
        clockScope.reset();
        promptScope.reset();
        qunsetenv("QUORI_COM1");
        qunsetenv("QUORI_ACCESS_WORD");
    }

    QStringList messages() const
    {
        QStringList texts;
        for (const ScriptedPrompts::Shown& p : prompts.shown())
            if (p.kind == PromptKind::Message)
                texts << p.text;
        return texts;
    }
    QString portStatus() { return lines(F + "/StatusBar1").value(1); }
};

} // namespace quoritest
