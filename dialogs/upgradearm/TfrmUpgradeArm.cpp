/*
 * Builds the ARM download dialog on DownloadWindow and gives its download to a TUpgradeThread
 * worker. The start button copies the current remote handle for the worker and resumes it. The
 * worker's DownloadFile runs the shared flow through a WorkerDownloadSite that reaches the GUI
 * thread via calls_. The menu's switch, version query and start address run in the GUI thread and
 * share state_ with the worker. On destruction or EndWorker, calls_ is stopped before the worker
 * is terminated and joined.
 */
#include "dialogs/upgradearm/TfrmUpgradeArm.h"

#include "dialogs/framework/ParamProtocol.h"
#include "dialogs/upgrade/UpgradeProtocol.h"
#include "dialogs/upgradearm/TUpgradeThread.h"
#include "dialogs/upgradearm/WorkerDownloadSite.h"
#include "engine/RemoteDialogs.h"
#include "engine/protocol/LinkProtocol.h"
#include "platform/codec/Hex.h"
#include "platform/ui/Prompts.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// Registers a factory for this class under its dialog class during static initialization.
const DialogClasses::UpgradeRegistration registration(UpgradeDialogClass::TfrmUpgradeArm,
                                                      [] { return std::make_unique<TfrmUpgradeArm>(); });

// Ctrl+A as a control character, for key events that carry it only as their text.
constexpr char16_t kCtrlA = 1;
// The download request carries the start address after its head, in a
// remote frame no longer than the link takes.
constexpr qsizetype kMaxStartAddressBytes =
    MaxTcpPacketLength - LinkLayout::RemotePayloadOffset - UpgradeProtoB::RequestHeadSize;

DownloadWindowSetup Setup()
{
    DownloadWindowSetup setup;
    setup.objectName = QStringLiteral("TfrmUpgradeArm");
    setup.caption = QStringLiteral("ARM32固件升级程序 V3.4");
    setup.fileGroupFirst = true;
    setup.statusPanelTexts = {QStringLiteral("串口状态："), QString(), QStringLiteral("操作结果："), QString()};
    setup.statusPanelWidths = {70, 80, 70, 380};
    setup.wait = DownloadWindowSetup::Wait::FirstReply;
    setup.configProtocol = std::make_shared<CfgProtoBProtocol>();
    return setup;
}

} // namespace

TfrmUpgradeArm::TfrmUpgradeArm() : DownloadWindow(Setup())
{
    QMenu* advanced = Menu()->addMenu(QStringLiteral("高级选项"));
    advanced->setObjectName(QStringLiteral("mnAdvanced"));
    N7 = advanced->addAction(QStringLiteral("设置下载起始地址"));
    N7->setObjectName(QStringLiteral("N7"));
    connect(suiButton2, &QPushButton::clicked, this, [this] { suiButton2Click(); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    connect(N3, &QAction::triggered, this, [this] { N3Click(); });
    connect(N7, &QAction::triggered, this, [this] { N7Click(); });
    Memo1->installEventFilter(this);
}

TfrmUpgradeArm::~TfrmUpgradeArm()
{
    MarkClosing();
    EndWorker();
}

void TfrmUpgradeArm::PrepareDialog()
{
    DownloadWindow::PrepareDialog();
    // Only the first PrepareDialog creates the worker; later ones reuse the suspended thread.
    if (!thread_)
        thread_ = std::make_unique<TUpgradeThread>([this] { DownloadFile(); });
}

void TfrmUpgradeArm::EndWorker()
{
    // First no call into this thread may wait any more, then the worker
    // ends: it is never left waiting on the thread that joins it, and it
    // reads its file only through a reader of its own (ReadImage), so the
    // join never waits on a file that blocks.
    calls_.stop();
    if (thread_) {
        thread_->Terminate();
        thread_->WaitFor();
    }
}

void TfrmUpgradeArm::suiButton2Click()
{
    if (!BeginDownload())
        return;
    if (!thread_ || !Remote() || ClosingFlag())
        return;
    // The copy is taken here in the GUI thread, so the worker keeps the DTU and type it began with
    // even if the dialog's handle changes.
    downloadHandle_ = *Remote();
    // A false return is ignored: while a download runs or is pending, or after Terminate, the
    // click starts nothing.
    thread_->Resume();
}

bool TfrmUpgradeArm::DownloadRunning() const
{
    return thread_ && thread_->Running();
}

int TfrmUpgradeArm::DownloadFile()
{
    WorkerDownloadSite site(*this, calls_, downloadHandle_);
    ArmDownload generation(state_);
    // The qualified call reaches the free function DownloadFile, not this member.
    const int result = ::DownloadFile(site, generation);
    // Stored atomically so that LastResult can be read from any thread.
    lastResult_.store(result);
    return result;
}

void TfrmUpgradeArm::N2Click()
{
    ArmDownload generation(state_);
    SwitchClick(generation);
}

void TfrmUpgradeArm::N3Click()
{
    QueryVersion(UpgradeProtoB::VersionQuery(), &UpgradeProtoB::VersionText, &UpgradeProtoB::IsVersionReply);
}

void TfrmUpgradeArm::N7Click()
{
    // self becomes null if the dialog is destroyed while the prompt is open, so nothing below
    // touches a dead object.
    const QPointer<TfrmUpgradeArm> self(this);
    const std::optional<QString> text =
        Prompts::current().input(QStringLiteral("地址设定"), QStringLiteral("请输入地址（HEX格式）"));
    if (!self || ClosingFlag() || !text)
        return;
    const QByteArray address = HexPairsToBytes(*text);
    // Longer, the request could never reach the DTU.
    if (address.isEmpty() || address.size() > kMaxStartAddressBytes) {
        AppendProgressLog(QStringLiteral("下载地址设置失败"));
        return;
    }
    state_.SetStartAddress(address);
    AppendProgressLog(QStringLiteral("下载地址设置为：") + *text);
}

bool TfrmUpgradeArm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Either a Ctrl modifier with A or a raw control character 1 as text counts.
        const bool ctrlA = (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier))
                           || key->text() == QString(QChar(kCtrlA));
        if (ctrlA) {
            suiButton2Click();
            // Returning true keeps the key from the memo, which would otherwise handle Ctrl+A
            // itself.
            return true;
        }
    }
    return DownloadWindow::eventFilter(watched, event);
}
