#pragma once
#include "dialogs/upgrade/DownloadFlow.h"
#include "engine/RemoteCOM.h"

class GuiCalls;
class DownloadWindow;

// A download run in a worker thread for a download window: the worker
// never touches a widget. Log lines, results, progress and message boxes
// go to the GUI thread as queued calls, the open-file dialog and the
// questions as calls that wait for the answer; the flags are read as they
// are (atomics); requests and replies go through the worker's own copy of
// the handle, under the engine Lock, and its waits sleep on the worker
// clock. The window outlives the worker (it joins it before it goes).
class WorkerDownloadSite : public DownloadSite {
public:
    WorkerDownloadSite(DownloadWindow& window, GuiCalls& calls, TRemoteCOM handle)
        : window_(window), calls_(calls), handle_(std::move(handle))
    {
    }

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
    void Ended() override;

private:
    DownloadWindow& window_;
    GuiCalls& calls_;
    TRemoteCOM handle_;
};
