/*
 * Adapts the download flow's site interface to a worker thread. Flag reads go straight to the
 * window. Widget updates are posted to the GUI thread with calls_.post and are not waited for. The
 * file choice and confirmations go through calls_.ask, which waits for the answer, and value_or
 * supplies a fallback when none comes. Pause and Exchange sleep on the worker clock in 10 ms
 * steps, and each sleep is handed the window's closing atomic.
 */
#include "dialogs/upgradearm/WorkerDownloadSite.h"

#include "dialogs/upgrade/DownloadTexts.h"
#include "dialogs/upgrade/DownloadWindow.h"
#include "dialogs/upgrade/GuiCalls.h"
#include "dialogs/upgrade/GuiDownloadSite.h"
#include "dialogs/upgrade/ImageReadAside.h"
#include "dialogs/upgrade/UpgradeChannel.h"
#include "dialogs/upgrade/WorkerClock.h"
#include "platform/ui/Prompts.h"

namespace {
constexpr int kSleepMs = 10;
}

bool WorkerDownloadSite::Gone() const
{
    return window_.ClosingFlag();
}

bool WorkerDownloadSite::CancelRequested() const
{
    return window_.CancelFlag();
}

bool WorkerDownloadSite::SwitchAfterDownload() const
{
    return window_.SwitchAfterDownload();
}

std::optional<QString> WorkerDownloadSite::ChooseImageFile()
{
    // When the ask yields no answer, value_or turns that into nullopt, the same as no file chosen.
    return calls_.ask<std::optional<QString>>([] { return ChooseBinFile(); }).value_or(std::nullopt);
}

std::optional<QByteArray> WorkerDownloadSite::ReadImage(const QString& path, qsizetype maxSize)
{
    // The worker only waits for the file, so it sees its dialog close or a
    // cancel whatever the file does, and the dialog's join never waits on
    // a read.
    return ReadImageFileAside(path, maxSize, [this] { return !Gone() && !CancelRequested(); });
}

void WorkerDownloadSite::ShowMessage(const QString& text)
{
    calls_.post([text] { Prompts::current().message(QString(), text); });
}

bool WorkerDownloadSite::Confirm(const QString& text)
{
    // With no answer, value_or makes it false, so the download treats it as Cancel.
    return calls_.ask<bool>([text] { return Prompts::current().confirmOkCancel(DownloadTexts::Prompt(), text); })
        .value_or(false);
}

void WorkerDownloadSite::Log(const QString& line)
{
    // The queued call captures the window by pointer, not this, so it never reaches the site
    // object.
    DownloadWindow* w = &window_;
    calls_.post([w, line] { w->AppendProgressLog(line); });
}

void WorkerDownloadSite::SetResult(const QString& text)
{
    DownloadWindow* w = &window_;
    calls_.post([w, text] { w->SetResultText(text); });
}

void WorkerDownloadSite::SetProgress(int percent)
{
    DownloadWindow* w = &window_;
    calls_.post([w, percent] { w->SetProgress(percent); });
}

void WorkerDownloadSite::Pause(int ms)
{
    // For example, ms = 25 sleeps at passed 0, 10 and 20, which is three 10 ms steps or 30 ms in
    // all. The loop stops before the next step once Gone() is true.
    for (int passed = 0; passed < ms && !Gone(); passed += kSleepMs)
        WorkerClock::current().sleep(kSleepMs, window_.ClosingAtomic());
}

QByteArray WorkerDownloadSite::Exchange(const QByteArray& request, int timeoutMs)
{
    // A closed window gets an empty reply at once, and the handle is never touched.
    if (Gone())
        return {};
    HandleTransport transport(handle_);
    // The download's own replies carry no parameter values.
    SourceReader replies(transport);
    const auto gone = [this] { return Gone(); };
    const auto wait = [&] {
        return PollFirstReply(
            replies, [this](int ms) { WorkerClock::current().sleep(ms, window_.ClosingAtomic()); }, timeoutMs,
            gone);
    };
    DownloadWindow* w = &window_;
    // Frame lines go to the frame log, kept apart from the progress log that Log writes.
    const auto log = [this, w](const QString& line) { calls_.post([w, line] { w->AppendFrameLog(line); }); };
    return ExchangeFrames(transport, replies, request, wait, log, gone);
}

void WorkerDownloadSite::Ended()
{
    DownloadWindow* w = &window_;
    // The tune plays and the window shows again on the GUI thread, in that order.
    calls_.post([w] {
        PlayDownloadTune();
        w->ShowAgain();
    });
}
