#pragma once
#include "dialogs/upgrade/DownloadWindow.h"
#include "dialogs/upgrade/GuiCalls.h"
#include "dialogs/upgradearm/ArmDownload.h"
#include "engine/RemoteCOM.h"

#include <memory>

class TUpgradeThread;

// Firmware download for ARM-based DTUs. The download runs in the dialog's
// worker (TUpgradeThread), so the dialog stays responsive and its menu
// (switch, version query, start address) works meanwhile; "开始下载" (or
// Ctrl+A in the frame log) starts it and returns at once. Closed for good,
// or destroyed, the dialog tells its worker to stop and waits for it
// before anything the worker uses goes. GUI thread, except DownloadFile.
class TfrmUpgradeArm : public DownloadWindow {
    Q_OBJECT
public:
    TfrmUpgradeArm();
    ~TfrmUpgradeArm() override;

    // Empties the logs; creates the suspended worker when there is none.
    void PrepareDialog() override;

    void suiButton2Click(); // "开始下载"
    void N2Click();         // "切换程序"
    void N3Click();         // "获取版本号"
    void N7Click();         // "设置下载起始地址"

    // Run by the worker.
    int DownloadFile();

    TUpgradeThread* UpgradeThread() const { return thread_.get(); }
    ArmRequestState::Values RequestValues() const { return state_.values(); }
    // What the last download returned (0, -1 ... -5, -10). Any thread.
    int LastResult() const { return lastResult_.load(); }
    // The worker waits for an answer from the GUI thread (tests).
    bool WorkerAsking() const { return calls_.asking(); }

protected:
    void EndWorker() override;
    // The worker runs a download (or is about to, or returns from one).
    bool DownloadRunning() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ArmRequestState state_;
    GuiCalls calls_{this};
    TRemoteCOM downloadHandle_; // the worker's copy, taken when a download starts
    std::atomic<int> lastResult_{0};
    QAction* N7 = nullptr;
    std::unique_ptr<TUpgradeThread> thread_;
};
