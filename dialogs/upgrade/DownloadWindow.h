#pragma once
#include "engine/RemoteDialog.h"

#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <atomic>
#include <memory>

class DownloadGeneration;
class PanelStatusBar;
class ParamProtocol;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

struct DownloadWindowSetup {
    QString objectName; // the form class name
    QString caption;
    bool fileGroupFirst = false; // "文件下载" left of "DTU信息"
    QStringList statusPanelTexts; // four panels; the fourth is the result panel
    QList<int> statusPanelWidths;
    // How a GUI-thread request waits for its reply: the framework's wait
    // (100 ms polls, then a collect phase) or the first bytes of 10 ms polls.
    enum class Wait { Collect, FirstReply } wait = Wait::Collect;
    // The configuration protocol of the DTUs the dialog is for. Its replies
    // can reach the dialog on the configuration channel (answers that came
    // after a configuration dialog's wait gave up, the rest of a reply a
    // pause cut): they are never taken for a version, and no value of
    // theirs shows in the frame log.
    std::shared_ptr<const ParamProtocol> configProtocol;
};

// The window of a firmware download dialog: the groups "DTU信息" (lbDTUInfo)
// and "文件下载" (suiButton2 "开始下载", suiButton3 "取消下载" in its place,
// CheckBox2), the progress log Memo2, ProgressBar1, the frame log Memo1,
// StatusBar1 with its result panel, and the menu items N2 "切换程序" and N3
// "获取版本号". One per DTU, talking through its own handle.
//
// Closing: while the service runs and a download runs ("开始下载" hidden)
// closing only hides the dialog; otherwise it is closed for good: the
// ClosingFlag is set (a running wait ends at its next poll, the download
// at its next check), the dialog is unbound from its DTU and its handle
// freed, and the window frees itself once the loop runs. Every wait runs
// the message loop, so the flows here touch nothing once the window is
// gone. GUI thread, except where a member says otherwise.
class DownloadWindow : public QMainWindow, public UpgradeDialog {
    Q_OBJECT
public:
    explicit DownloadWindow(const DownloadWindowSetup& setup);
    ~DownloadWindow() override;

    QWidget* Window() override { return this; }
    // Empties both logs.
    void PrepareDialog() override;
    void SetDTUInfo(const QString& caption) override;

    // Any thread.
    bool ClosingFlag() const { return closing_.load(); }
    // The flag itself, for a worker's sleeps to watch.
    const std::atomic<bool>& ClosingAtomic() const { return closing_; }
    bool CancelFlag() const { return cancel_.load(); }
    bool SwitchAfterDownload() const { return switchAfter_.load(); }

    void AppendFrameLog(const QString& line);    // Memo1
    void AppendProgressLog(const QString& line); // Memo2
    QString ResultText() const;
    void SetResultText(const QString& text);
    void SetProgress(int percent);
    // Shows the window again (a download that ended), unless it was closed
    // for good.
    void ShowAgain();

    // A request to the DTU and its reply, logged in Memo1; `remoteType` 16
    // for the version queries, on whose channel a piece `answers` does not
    // accept as the whole reply to the request, and any of the
    // configuration protocol's own replies, is passed over (logged as late);
    // every line of that channel shows no parameter value (ReplyMask). Empty
    // when no reply came or the window went meanwhile.
    QByteArray Exchange(const QByteArray& request, int timeoutMs, int remoteType = 17,
                        bool (*answers)(QByteArrayView reply) = nullptr);

    // "取消下载": the running download stops at its next check; a file it
    // is still reading is given up.
    void suiButton3Click();
    // "切换程序", after the operator confirms.
    void SwitchClick(DownloadGeneration& generation);
    // "获取版本号": the query on type 16 and its reply's text in Memo2. It
    // takes the configuration dialogs' gate for its request and wait, so
    // it starts nothing while a configuration request waits (the result
    // panel says so), and no configuration dialog starts one (nor does a
    // reply monitor read) while it waits.
    // `isReply` accepts only a reply that is whole as the query's answer,
    // so that the rest of another reply is never read as a version text.
    void QueryVersion(const QByteArray& query, QString (*textOf)(QByteArrayView reply),
                      bool (*isReply)(QByteArrayView reply));

protected:
    void closeEvent(QCloseEvent* event) override;
    // Closed for good: sets the ClosingFlag, ends the worker (if the dialog
    // has one) and unbinds the dialog from its DTU, freeing its handle.
    void CloseForGood();
    // Tells the dialog's worker to stop and waits for it; its waits end on
    // the ClosingFlag within one poll.
    virtual void EndWorker() {}
    void MarkClosing();
    bool ServiceRunning() const;
    // "开始下载" is hidden: a download runs (in the ARM dialog: or ran, and
    // "取消下载" was not pressed since).
    bool StartHidden() const;
    // "开始下载": one download at a time. While one of this dialog still
    // runs (a cancel not yet honoured at its next check), the start is
    // refused, the result panel and the progress log say so, and the cancel
    // stays in force: false. Otherwise the buttons swap and the cancel is
    // cleared for the download about to run: true.
    bool BeginDownload();
    // A download of this dialog runs now.
    virtual bool DownloadRunning() const = 0;

    QMenuBar* Menu() const;

    QGroupBox* InfoGroup = nullptr;
    QLabel* lbDTUInfo = nullptr;
    QGroupBox* FileGroup = nullptr;
    QPushButton* suiButton2 = nullptr;
    QPushButton* suiButton3 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    PanelStatusBar* StatusBar1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N3 = nullptr;

private:
    DownloadWindowSetup::Wait wait_;
    std::shared_ptr<const ParamProtocol> configProtocol_;
    std::atomic<bool> closing_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> switchAfter_{true};
    bool centred_ = false;
    void showEvent(QShowEvent* event) override;
};
