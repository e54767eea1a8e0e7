/*
 * Defines the standard-DTU remote configuration dialog. A static registration gives the control a
 * factory for it. MakeSetup fills a ParamDialogSetup with the table, the protocol and the read
 * plan, and the constructor adds the QXL204 check box and the send-data group to the standard
 * layout.
 */
#include "dialogs/remotecfg/TfrmRemoteCfg.h"

#include "dialogs/framework/CfgProtoA.h"
#include "dialogs/remotecfg/RemoteCfgTable.h"
#include "engine/RemoteDialogs.h"

#include <QCheckBox>

namespace {

// Registered during static initialization, before any dialog can be asked for.
const DialogClasses::ConfigRegistration registration(
    ConfigDialogClass::TfrmRemoteCfg, [](TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel) {
        return std::make_unique<TfrmRemoteCfg>(shared, channel);
    });

} // namespace

// Called with `this` before the object is built, so self may only be captured here, not used.
ParamDialogSetup TfrmRemoteCfg::MakeSetup(TfrmRemoteCfg* self)
{
    ParamDialogSetup setup;
    setup.objectName = QStringLiteral("TfrmRemoteCfg");
    setup.caption = QStringLiteral("DTU远程设置 [Orig  Inside ActiveX]  ");
    setup.rows = RemoteCfgRows();
    // The QXL204 model reads with 21; the box is looked at before each step.
    setup.protocol = std::make_unique<CfgProtoAProtocol>([self] {
        // The box is read each time a read command byte is needed, so a tick takes effect on the
        // next step. A box not yet created counts as unchecked.
        return quint8(self->CKQXL204 && self->CKQXL204->isChecked() ? CfgProtoA::ReadParamsQxl204
                                                                     : CfgProtoA::ReadParams);
    });
    setup.readSteps = RemoteCfgReadSteps();
    setup.stopReadAtFailure = true;
    setup.readDoneLog = ParamDialogSetup::ReadDoneLog::WhenAdvanced;
    setup.closingFlag = true;
    setup.readButtonName = QStringLiteral("suiButton14");
    setup.writeButtonName = QStringLiteral("suiButton2");
    setup.statusPanelWidths = {0, 0, 100, 500, 50};
    return setup;
}

TfrmRemoteCfg::TfrmRemoteCfg(TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel)
    : RemoteConfigDialog(MakeSetup(this), shared, channel)
{
    // Created only after the base is built, so the protocol's lambda cannot see it before this
    // line.
    CKQXL204 = new QCheckBox(QStringLiteral("QXL204"));
    CKQXL204->setObjectName(QStringLiteral("CKQXL204"));

    // SendDataGroup creates Memo2 and Button1, which Button1Click relies on.
    ArrangeStandard(QStringLiteral("DTU参数设置"), {CKQXL204}, SendDataGroup());
    SetColumnWidths(200, 160, 420);
    resize(900, 720);
}
