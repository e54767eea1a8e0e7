#pragma once
#include "dialogs/upgrade/DownloadWindow.h"

// Firmware download for DTUs of the one-byte generation. The download runs
// in the GUI thread, its waits running the message loop, so the menu's
// switch and version query may run inside a download. GUI thread.
class TfrmRemoteUpgrade : public DownloadWindow {
    Q_OBJECT
public:
    TfrmRemoteUpgrade();

    // "开始下载": runs the download and returns when it ends; refused
    // while one runs (its waits run the loop, which takes the click).
    void suiButton2Click();
    void N2Click(); // "切换程序"
    void N3Click(); // "获取版本号"

    // What the last download returned (0, -1 ... -5, -10).
    int LastResult() const { return lastResult_; }

protected:
    bool DownloadRunning() const override { return downloading_; }

private:
    int lastResult_ = 0;
    bool downloading_ = false;
};
