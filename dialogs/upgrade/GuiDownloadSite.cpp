#include "dialogs/upgrade/GuiDownloadSite.h"

#include "dialogs/framework/WaitClock.h"
#include "dialogs/upgrade/DownloadTexts.h"
#include "dialogs/upgrade/DownloadWindow.h"
#include "dialogs/upgrade/ImageReadAside.h"
#include "platform/ui/Prompts.h"

#include <QCoreApplication>
#include <algorithm>

namespace {
// A pause runs the loop in steps this long, ending soon after the window goes.
constexpr int kPauseStepMs = 100;
}

std::optional<QString> ChooseBinFile()
{
    return Prompts::current().openFileName(QStringLiteral("选择Bin文件"), QStringLiteral("*.bin"));
}

bool GuiDownloadSite::Gone() const
{
    return !window_ || window_->ClosingFlag();
}

bool GuiDownloadSite::CancelRequested() const
{
    return window_ && window_->CancelFlag();
}

bool GuiDownloadSite::SwitchAfterDownload() const
{
    return window_ && window_->SwitchAfterDownload();
}

std::optional<QString> GuiDownloadSite::ChooseImageFile()
{
    return ChooseBinFile();
}

std::optional<QByteArray> GuiDownloadSite::ReadImage(const QString& path, qsizetype maxSize)
{
    // The loop runs while the file is read; the dialog may go meanwhile,
    // and a cancel gives the read up.
    return ReadImageFileAside(path, maxSize, [this] {
        QCoreApplication::processEvents();
        return !Gone() && !CancelRequested();
    });
}

void GuiDownloadSite::ShowMessage(const QString& text)
{
    // No parent: the box must not die with a window closed under it.
    Prompts::current().message(QString(), text);
}

bool GuiDownloadSite::Confirm(const QString& text)
{
    return Prompts::current().confirmOkCancel(DownloadTexts::Prompt(), text);
}

void GuiDownloadSite::Log(const QString& line)
{
    if (window_)
        window_->AppendProgressLog(line);
}

void GuiDownloadSite::SetResult(const QString& text)
{
    if (window_)
        window_->SetResultText(text);
}

void GuiDownloadSite::SetProgress(int percent)
{
    if (window_)
        window_->SetProgress(percent);
}

void GuiDownloadSite::Pause(int ms)
{
    for (int passed = 0; passed < ms && !Gone(); passed += kPauseStepMs)
        WaitClock::current().sleepThenPump(std::min(kPauseStepMs, ms - passed));
}

QByteArray GuiDownloadSite::Exchange(const QByteArray& request, int timeoutMs)
{
    return window_ ? window_->Exchange(request, timeoutMs) : QByteArray();
}

void GuiDownloadSite::Yield()
{
    QCoreApplication::processEvents();
}

void GuiDownloadSite::Ended()
{
    PlayDownloadTune();
    if (window_)
        window_->ShowAgain();
}
