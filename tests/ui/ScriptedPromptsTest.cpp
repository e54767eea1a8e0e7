/*
 * Tests the scripted prompts and the current-prompts switch. Queued answers are used in order by
 * questions only, every prompt is recorded along with whether its answer was a default, scopes
 * nest and restore, and a modal time runs the event loop while a prompt is up.
 */
#include "platform/ui/QtPrompts.h"
#include "platform/ui/ScriptedPrompts.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(ScriptedPrompts, AnswersQuestionsInOrderAndRecordsEveryPrompt)
{
    ScriptedPrompts script;
    script.queueReject();
    script.queueText(QStringLiteral("65001"));
    script.queueText(QStringLiteral("/tmp/a.bin"));
    ScopedPrompts scope(script);

    Prompts& prompts = Prompts::current();
    EXPECT_FALSE(prompts.confirmOkCancel(QStringLiteral("提示"), QStringLiteral("真的要复位设备吗？")));
    prompts.message({}, QStringLiteral("读取文件失败!")); // takes no answer
    EXPECT_EQ(prompts.input(QStringLiteral("服务端口号设置"), QStringLiteral("请输入服务端口号(1025-65535):"),
                            QStringLiteral("65000")),
              QStringLiteral("65001"));
    EXPECT_EQ(prompts.openFileName(QStringLiteral("选择Bin文件"), QStringLiteral("*.bin")), QStringLiteral("/tmp/a.bin"));
    // All three queued answers were used, so the message between them did not consume one.
    EXPECT_EQ(script.pendingAnswers(), 0);

    const QList<ScriptedPrompts::Shown> shown = script.shown();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0].kind, PromptKind::OkCancel);
    EXPECT_EQ(shown[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(shown[0].text, QStringLiteral("真的要复位设备吗？"));
    EXPECT_FALSE(shown[0].answer.accepted);
    // A queued answer, even a rejection, does not count as a default.
    EXPECT_FALSE(shown[0].byDefault);
    EXPECT_EQ(shown[1].kind, PromptKind::Message);
    EXPECT_TRUE(shown[1].byDefault);
    EXPECT_EQ(shown[2].kind, PromptKind::Input);
    EXPECT_EQ(shown[2].initialText, QStringLiteral("65000"));
    EXPECT_EQ(shown[3].kind, PromptKind::OpenFile);
    EXPECT_EQ(shown[3].filter, QStringLiteral("*.bin"));
}

TEST(ScriptedPrompts, WithoutAnAnswerConfirmationsTakeTheDefaultButtonAndTheRestCancel)
{
    ScriptedPrompts script;
    // With nothing queued, both confirmations return true (the default button), while the inputs
    // and file choosers give a false result.
    EXPECT_TRUE(script.confirmYesNo({}, QStringLiteral("q")));
    EXPECT_TRUE(script.confirmOkCancel({}, QStringLiteral("q")));
    EXPECT_FALSE(script.input({}, QStringLiteral("p")));
    EXPECT_FALSE(script.maskedInput({}, QStringLiteral("p")));
    EXPECT_FALSE(script.openFileName({}, QStringLiteral("*.bin")));
    EXPECT_FALSE(script.saveFileName({}, QStringLiteral("*.txt")));
    const QList<ScriptedPrompts::Shown> shown = script.shown();
    ASSERT_EQ(shown.size(), 6);
    for (const auto& s : shown)
        EXPECT_TRUE(s.byDefault);
    EXPECT_EQ(shown[3].kind, PromptKind::MaskedInput);
    EXPECT_EQ(shown[5].kind, PromptKind::SaveFile);
}

TEST(Prompts, CurrentFallsBackToTheQtDialogs)
{
    // Clearing first makes the fallback visible whatever earlier tests left set.
    Prompts::setCurrent(nullptr);
    EXPECT_NE(dynamic_cast<QtPrompts*>(&Prompts::current()), nullptr);
    {
        ScriptedPrompts script;
        ScopedPrompts scope(script);
        EXPECT_EQ(&Prompts::current(), &script);
        {
            ScriptedPrompts inner;
            ScopedPrompts innerScope(inner);
            EXPECT_EQ(&Prompts::current(), &inner);
        }
        // Leaving the inner scope restores the outer one, not the fallback.
        EXPECT_EQ(&Prompts::current(), &script);
    }
    EXPECT_NE(dynamic_cast<QtPrompts*>(&Prompts::current()), nullptr);
}

} // namespace

TEST(ScriptedPrompts, AModalTimeRunsTheLoopWhileThePromptIsUp)
{
    ScriptedPrompts prompts;
    // A 40 ms modal time lets the 5 ms timer fire while message is still running.
    prompts.setModalMs(40);
    bool ranInside = false;
    QTimer::singleShot(5, [&] { ranInside = true; });
    prompts.message(QStringLiteral("提示"), QStringLiteral("modal"));
    EXPECT_TRUE(ranInside);

    prompts.setModalMs(0);
    ranInside = false;
    QTimer::singleShot(0, [&] { ranInside = true; });
    prompts.message(QStringLiteral("提示"), QStringLiteral("not modal"));
    // With 0, message returns without running the loop, so even a zero-delay timer has to wait for
    // processEvents.
    EXPECT_FALSE(ranInside);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ranInside);
}
