/*
 * Registers the dialog's factory under ConfigDialogClass::TfrmBVWBCfg and assembles its setup. The
 * setup takes the table's rows and read batches, the two-byte protocol and the read options. The
 * constructor then places the info group on the shared sheet and sizes the columns and the window.
 */
#include "dialogs/BVWBCfg/TfrmBVWBCfg.h"

#include "dialogs/BVWBCfg/BVWBCfgTable.h"
#include "dialogs/framework/ParamCodecs.h"
#include "engine/RemoteDialogs.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Constructed at static initialization, so the factory is registered before main runs. Each call
// builds a fresh dialog on the shared TRemoteCOM and the given channel.
const DialogClasses::ConfigRegistration registration(
    ConfigDialogClass::TfrmBVWBCfg, [](TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel) {
        return std::make_unique<TfrmBVWBCfg>(shared, channel);
    });

constexpr int kReadWaitMs = 4000;

} // namespace

ParamDialogSetup TfrmBVWBCfg::MakeSetup()
{
    ParamDialogSetup setup;
    setup.objectName = QStringLiteral("TfrmBVWBCfg");
    setup.caption = QStringLiteral("预警广播设置程序 V1.1");
    setup.rows = BVWBCfgRows();
    setup.protocol = std::make_unique<CfgProtoBProtocol>();
    setup.readSteps = BVWBCfgReadSteps();
    setup.stopReadAtFailure = false;
    // Together with continuing past a failure, the read still ends with its done step when a batch
    // has failed, and that step is logged every time.
    setup.readDoneAfterFailure = true;
    setup.readDoneLog = ParamDialogSetup::ReadDoneLog::Always;
    setup.readTimeoutMs = kReadWaitMs;
    setup.replyMonitor = true;
    setup.captionOf = FormatId4;
    setup.statusPanelWidths = {0, 0, 100, 300, 50};
    setup.statusPanelTexts = {QStringLiteral("串口状态："), QStringLiteral("串口未打开"), QStringLiteral("操作结果："),
                              QString(), QString()};
    return setup;
}

TfrmBVWBCfg::TfrmBVWBCfg(TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel)
    : RemoteConfigDialog(MakeSetup(), shared, channel)
{
    auto* infoLayout = new QVBoxLayout(InfoGroup);
    infoLayout->addWidget(lbDTUInfo);
    InfoGroup->setMinimumWidth(200);
    ArrangeSheet(QStringLiteral("参数设置"), {InfoGroup});
    SetColumnWidths(220, 200, 350);
    resize(860, 680);
}
