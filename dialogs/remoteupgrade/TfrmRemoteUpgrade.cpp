/*
 * Wires up the one-byte upgrade window. A registration creates it for its upgrade dialog class,
 * and the setup supplies its captions, status panels and configuration protocol. Each button or
 * menu item builds a fresh OneByteDownload and hands it to the shared download, switch or
 * version-query flow.
 */
#include "dialogs/remoteupgrade/TfrmRemoteUpgrade.h"

#include "dialogs/framework/ParamProtocol.h"
#include "dialogs/remoteupgrade/OneByteDownload.h"
#include "dialogs/upgrade/GuiDownloadSite.h"
#include "dialogs/upgrade/UpgradeProtocol.h"
#include "engine/RemoteDialogs.h"

#include <QAction>
#include <QPointer>
#include <QPushButton>

namespace {

const DialogClasses::UpgradeRegistration registration(UpgradeDialogClass::TfrmRemoteUpgrade,
                                                      [] { return std::make_unique<TfrmRemoteUpgrade>(); });

DownloadWindowSetup Setup()
{
    DownloadWindowSetup setup;
    setup.objectName = QStringLiteral("TfrmRemoteUpgrade");
    setup.caption = QStringLiteral("GPRS DTU远程升级  [Inside ActiveX]");
    setup.statusPanelTexts = {QString(), QString(), QStringLiteral("操作结果："), QString()};
    setup.statusPanelWidths = {0, 0, 70, 400};
    setup.wait = DownloadWindowSetup::Wait::Collect;
    setup.configProtocol = std::make_shared<CfgProtoAProtocol>();
    return setup;
}

} // namespace

TfrmRemoteUpgrade::TfrmRemoteUpgrade() : DownloadWindow(Setup())
{
    connect(suiButton2, &QPushButton::clicked, this, [this] { suiButton2Click(); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    connect(N3, &QAction::triggered, this, [this] { N3Click(); });
}

void TfrmRemoteUpgrade::suiButton2Click()
{
    if (!BeginDownload())
        return;
    // Set before the run, so DownloadRunning reports true while the loop runs inside DownloadFile.
    downloading_ = true;
    // Waits inside DownloadFile run the message loop, so the window may be destroyed there; the
    // guarded pointer detects that, and none of its members are touched afterwards.
    const QPointer<TfrmRemoteUpgrade> self(this);
    GuiDownloadSite site(this);
    OneByteDownload generation;
    const int result = DownloadFile(site, generation);
    if (!self)
        return;
    downloading_ = false;
    lastResult_ = result;
    // Whatever the result, suiButton3 is hidden and suiButton2 is shown again.
    suiButton3->hide();
    suiButton2->show();
}

void TfrmRemoteUpgrade::N2Click()
{
    OneByteDownload generation;
    SwitchClick(generation);
}

void TfrmRemoteUpgrade::N3Click()
{
    QueryVersion(UpgradeProtoA::VersionQuery(), &UpgradeProtoA::VersionText, &UpgradeProtoA::IsVersionReply);
}
