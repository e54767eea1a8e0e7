/*
 * Builds the firmware download dialog's window and runs its requests, its start and cancel
 * buttons, its program switch and version query, and its closing. The window holds the closing,
 * cancel and switch-after flags as atomics, so a worker can read them without touching widgets.
 * Exchange sends through a copy of the dialog's remote handle and picks its wait style from the
 * setup. On the configuration channel it also skips configuration-protocol replies and masks
 * parameter values. Every wait and prompt runs the message loop, so code after one re-checks a
 * QPointer to the window or ClosingFlag before touching it. Closing either only hides the window
 * while a download runs, or marks it closing, ends the worker, releases the channel and frees the
 * window later.
 */
#include "dialogs/upgrade/DownloadWindow.h"

#include "dialogs/framework/ConfigChannel.h"
#include "dialogs/framework/PanelStatusBar.h"
#include "dialogs/framework/ParamProtocol.h"
#include "dialogs/framework/ReplyWait.h"
#include "dialogs/framework/RequestGate.h"
#include "dialogs/framework/ResultTexts.h"
#include "dialogs/framework/WaitClock.h"
#include "dialogs/upgrade/DownloadFlow.h"
#include "dialogs/upgrade/DownloadTexts.h"
#include "dialogs/upgrade/GuiDownloadSite.h"
#include "dialogs/upgrade/UpgradeChannel.h"
#include "dialogs/upgrade/WorkerClock.h"
#include "engine/DataCenter.h"
#include "engine/RemoteCOM.h"
#include "engine/protocol/LinkProtocol.h"
#include "platform/ui/Prompts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Zero-based index of the fourth status panel, the result panel.
constexpr int kResultPanel = 3;

// A piece of the configuration protocol (a read reply or an
// acknowledgement), which answers no request of a download dialog.
bool IsConfigReply(const ParamProtocol* protocol, const IncomingBytes& piece)
{
    // Without a protocol nothing counts as a configuration reply, so nothing is skipped on that
    // ground.
    if (!protocol || piece.isEmpty())
        return false;
    const int ack = protocol->evaluateAck(piece.bytes);
    // Either a good read reply or an acknowledgement that evaluates to 0 or -1 counts; any other
    // acknowledgement result does not.
    return protocol->checkReadReply(piece.bytes) == ParamProtocol::ReadCheck::Good || ack == 0 || ack == -1;
}

} // namespace

DownloadWindow::DownloadWindow(const DownloadWindowSetup& setup)
    : wait_(setup.wait), configProtocol_(setup.configProtocol)
{
    setObjectName(setup.objectName);
    setWindowTitle(setup.caption);
    // A dialog of the control: closing it never ends the host's loop.
    setAttribute(Qt::WA_QuitOnClose, false);

    InfoGroup = new QGroupBox(QStringLiteral("DTU信息"));
    lbDTUInfo = new QLabel(QStringLiteral("DTUID:"), InfoGroup);
    lbDTUInfo->setObjectName(QStringLiteral("lbDTUInfo"));
    auto* infoLayout = new QVBoxLayout(InfoGroup);
    infoLayout->addWidget(lbDTUInfo);
    infoLayout->addStretch();

    FileGroup = new QGroupBox(QStringLiteral("文件下载"));
    suiButton2 = new QPushButton(QStringLiteral("开始下载"), FileGroup);
    suiButton2->setObjectName(QStringLiteral("suiButton2"));
    // Lies in the place of "开始下载"; only one of them is shown.
    suiButton3 = new QPushButton(QStringLiteral("取消下载"), FileGroup);
    suiButton3->setObjectName(QStringLiteral("suiButton3"));
    suiButton3->hide();
    CheckBox2 = new QCheckBox(QStringLiteral("下载后自动切换   "), FileGroup);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setChecked(true);
    CheckBox2->hide();
    // switchAfter_ starts true and the box is checked before this connect, so both agree without a
    // toggled signal; from then on every toggle is mirrored for other threads.
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { switchAfter_.store(on); });
    connect(suiButton3, &QPushButton::clicked, this, [this] { suiButton3Click(); });
    auto* fileLayout = new QHBoxLayout(FileGroup);
    fileLayout->addWidget(suiButton2);
    fileLayout->addWidget(suiButton3);
    fileLayout->addWidget(CheckBox2);
    fileLayout->addStretch();

    auto* top = new QWidget;
    top->setObjectName(QStringLiteral("TopPanel"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    // Both groups get stretch 1, so they share the width equally in either order.
    if (setup.fileGroupFirst) {
        topLayout->addWidget(FileGroup, 1);
        topLayout->addWidget(InfoGroup, 1);
    } else {
        topLayout->addWidget(InfoGroup, 1);
        topLayout->addWidget(FileGroup, 1);
    }

    Memo2 = new QPlainTextEdit;
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // Block frames make long lines: they wrap instead of scrolling sideways.
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(top);
    // Extra height is split 3 to 2 between the progress log and the frame log.
    layout->addWidget(Memo2, 3);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Memo1, 2);
    setCentralWidget(central);

    StatusBar1 = new PanelStatusBar(setup.statusPanelWidths, setup.statusPanelTexts, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);

    N2 = menuBar()->addAction(QStringLiteral("切换程序"));
    N2->setObjectName(QStringLiteral("N2"));
    N3 = menuBar()->addAction(QStringLiteral("获取版本号"));
    N3->setObjectName(QStringLiteral("N3"));

    resize(620, 560);
}

DownloadWindow::~DownloadWindow()
{
    // The flag is set before the worker clock is interrupted, so whatever the interrupt wakes
    // already sees ClosingFlag.
    MarkClosing();
}

void DownloadWindow::MarkClosing()
{
    closing_.store(true);
    WorkerClock::current().interrupt();
}

QMenuBar* DownloadWindow::Menu() const
{
    return menuBar();
}

void DownloadWindow::PrepareDialog()
{
    Memo1->clear();
    Memo2->clear();
}

void DownloadWindow::SetDTUInfo(const QString& caption)
{
    lbDTUInfo->setText(caption);
}

void DownloadWindow::AppendFrameLog(const QString& line)
{
    Memo1->appendPlainText(line);
}

void DownloadWindow::AppendProgressLog(const QString& line)
{
    Memo2->appendPlainText(line);
}

QString DownloadWindow::ResultText() const
{
    return StatusBar1->panelText(kResultPanel);
}

void DownloadWindow::SetResultText(const QString& text)
{
    StatusBar1->setPanelText(kResultPanel, text);
}

void DownloadWindow::SetProgress(int percent)
{
    ProgressBar1->setValue(percent);
}

void DownloadWindow::ShowAgain()
{
    if (!ClosingFlag())
        ShowModeless(this);
}

QByteArray DownloadWindow::Exchange(const QByteArray& request, int timeoutMs, int remoteType,
                                    bool (*answers)(QByteArrayView reply))
{
    // No handle, or a window closed for good, gives an empty reply with nothing sent.
    if (!Remote() || ClosingFlag())
        return {};
    // The copy takes the request's type, while the dialog's own handle keeps its type.
    TRemoteCOM handle = *Remote();
    handle.RemoteType = remoteType;
    HandleTransport store(handle);
    const QPointer<DownloadWindow> self(this);
    // A deleted window counts as gone, just like one marked closing, so the wait stops at its next
    // check.
    const auto gone = [self] { return !self || self->ClosingFlag(); };
    const auto log = [self](const QString& line) {
        if (self)
            self->AppendFrameLog(line);
    };
    // Kept here: the loop may free the window during the wait.
    const std::shared_ptr<const ParamProtocol> protocol = configProtocol_;
    // On the configuration channel no line shows a parameter's value,
    // whichever parameter it belongs to.
    const bool config = remoteType == rtConfig && protocol;
    // The mask is built only for the configuration channel; other channels get a default
    // ReplyMask.
    const ReplyMask mask = config ? protocol->replyMask({}) : ReplyMask();
    SourceReader replies(store);
    ForeignRepliesSkipped configReplies(
        replies,
        [protocol, answers](const IncomingBytes& piece) {
            // A piece is passed over when it is a configuration reply, or when `answers` is given
            // and rejects it; each passed-over piece is logged through the mask as a late line.
            return IsConfigReply(protocol.get(), piece) || (answers && !answers(piece.bytes));
        },
        [log, mask](const IncomingBytes& piece) { log(mask.lateLine(piece.bytes)); });
    // Only the configuration channel reads through the filter; type 17 downloads read replies
    // unfiltered.
    IncomingReader& reader = config ? static_cast<IncomingReader&>(configReplies) : replies;
    const auto wait = [&]() -> IncomingBytes {
        // Collect hands one gone-check to the reply collector as both its closing and gone guard.
        // FirstReply polls instead, sleeping and pumping the loop between looks.
        if (wait_ == DownloadWindowSetup::Wait::Collect) {
            ReplyWaitGuards guards;
            guards.closing = gone;
            guards.gone = gone;
            return CollectReply(reader, WaitClock::current(), timeoutMs, guards);
        }
        return PollFirstReply(
            reader, [](int ms) { WaitClock::current().sleepThenPump(ms); }, timeoutMs, gone);
    };
    // The mask goes to ExchangeFrames only on the configuration channel, so download frames are
    // logged as they are.
    return ExchangeFrames(store, reader, request, wait, log, gone, config ? &mask : nullptr);
}

bool DownloadWindow::BeginDownload()
{
    // On refusal cancel_ is left untouched, so a pending cancel still reaches the running
    // download.
    if (DownloadRunning()) {
        SetResultText(DownloadTexts::StillRunning());
        AppendProgressLog(DownloadTexts::StillRunning());
        return false;
    }
    suiButton2->hide();
    suiButton3->show();
    // The cancel is cleared only once no download runs, so a new download never starts already
    // cancelled.
    cancel_.store(false);
    return true;
}

void DownloadWindow::suiButton3Click()
{
    // The buttons swap back at once, before the download honours the cancel. From then StartHidden
    // is false, so a close now closes for good even if that download is still running.
    cancel_.store(true);
    suiButton3->hide();
    suiButton2->show();
}

void DownloadWindow::SwitchClick(DownloadGeneration& generation)
{
    const QPointer<DownloadWindow> self(this);
    const bool confirmed = Prompts::current().confirmOkCancel(DownloadTexts::Prompt(), DownloadTexts::ConfirmSwitch());
    // The confirmation box ran the loop, so the window is checked for deletion first, then for
    // closing.
    if (!self || ClosingFlag() || !confirmed)
        return;
    AppendProgressLog(DownloadTexts::Switching());
    GuiDownloadSite site(this);
    SwitchProgram(site, generation);
}

void DownloadWindow::QueryVersion(const QByteArray& query, QString (*textOf)(QByteArrayView reply),
                                  bool (*isReply)(QByteArrayView reply))
{
    // The configuration channel's store has one reply at a time: the query
    // waits on it only while no configuration request does.
    RequestGate::Hold hold;
    // With no shared channel the query takes no gate and runs at once; otherwise the hold is kept
    // until the function returns.
    if (const std::shared_ptr<ConfigChannel>& channel = SharedChannel()) {
        hold = channel->gate()->tryTake();
        // The configuration gate is taken, so the query is refused and only the result panel says
        // why.
        if (!hold) {
            SetResultText(ResultTexts::Busy());
            return;
        }
    }
    const QPointer<DownloadWindow> self(this);
    // Through a copy of the handle moved to type 16: the dialog's own handle
    // stays on type 17 for a download running meanwhile.
    const QByteArray reply = Exchange(query, DownloadTiming::VersionTimeoutMs, rtConfig, isReply);
    // The wait ran the loop, so the window may have been freed or closed meanwhile.
    if (!self || ClosingFlag())
        return;
    // An empty reply (no answer, or the window went) is still passed to `textOf`.
    AppendProgressLog(textOf(reply));
}

bool DownloadWindow::ServiceRunning() const
{
    const TRemoteCOM* remote = Remote();
    // The service counts as running only when the handle has an engine and that engine is active.
    return remote && remote->RemoteEngine && remote->RemoteEngine->Active;
}

bool DownloadWindow::StartHidden() const
{
    return suiButton2->isHidden();
}

void DownloadWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The event is accepted in both branches; when a download runs, the accepted close only hides
    // the window.
    if (ServiceRunning() && StartHidden())
        return; // only hidden: the download goes on and shows the dialog when it ends
    CloseForGood();
    // Freed once control returns to the loop, not inside the close handler.
    deleteLater();
}

void DownloadWindow::CloseForGood()
{
    // The flag comes first, so the worker's waits end within one poll and EndWorker can join it.
    MarkClosing();
    // Before the handle goes: a worker may still be inside a request.
    EndWorker();
    ReleaseFromChannel();
}

void DownloadWindow::showEvent(QShowEvent* event)
{
    // The window is centred on its first show only; later shows keep wherever it was moved.
    if (!centred_) {
        centred_ = true;
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QMainWindow::showEvent(event);
}
