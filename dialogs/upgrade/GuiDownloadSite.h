#pragma once
#include "dialogs/upgrade/DownloadFlow.h"

#include <QPointer>

class DownloadWindow;

// A download run in the GUI thread for a download window: its prompts,
// logs and waits are the window's, its pauses run the message loop, and
// once the window is closed for good or destroyed every call does nothing.
class GuiDownloadSite : public DownloadSite {
public:
    explicit GuiDownloadSite(DownloadWindow* window) : window_(window) {}

    bool Gone() const override;
    bool CancelRequested() const override;
    bool SwitchAfterDownload() const override;
    std::optional<QString> ChooseImageFile() override;
    std::optional<QByteArray> ReadImage(const QString& path, qsizetype maxSize) override;
    void ShowMessage(const QString& text) override;
    bool Confirm(const QString& text) override;
    void Log(const QString& line) override;
    void SetResult(const QString& text) override;
    void SetProgress(int percent) override;
    void Pause(int ms) override;
    QByteArray Exchange(const QByteArray& request, int timeoutMs) override;
    void Yield() override;
    void Ended() override;

private:
    QPointer<DownloadWindow> window_;
};

// The open-file dialog of both download dialogs.
std::optional<QString> ChooseBinFile();
