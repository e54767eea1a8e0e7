/*
 * Registers the ARM32 configuration dialog under its dialog class and assembles it from a
 * ParamDialogSetup: the RemoteCfg32 table and read steps, the CfgProtoB protocol and FormatId4
 * captions. The constructor hands that setup to RemoteConfigDialog, then lays out the standard
 * page with the send-data group.
 */
#include "dialogs/remotecfg32/Tfrmremotecfg32.h"

#include "dialogs/framework/ParamCodecs.h"
#include "dialogs/remotecfg32/RemoteCfg32Table.h"
#include "engine/RemoteDialogs.h"

namespace {

// The registration is made when this file's static objects are constructed; its factory builds a
// new dialog on each call.
const DialogClasses::ConfigRegistration registration(
    ConfigDialogClass::Tfrmremotecfg32, [](TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel) {
        return std::make_unique<Tfrmremotecfg32>(shared, channel);
    });

} // namespace

ParamDialogSetup Tfrmremotecfg32::MakeSetup()
{
    ParamDialogSetup setup;
    setup.objectName = QStringLiteral("Tfrmremotecfg32");
    setup.caption = QStringLiteral("DTU远程设置ARM32 [Inside ActiveX]");
    setup.rows = RemoteCfg32Rows();
    setup.protocol = std::make_unique<CfgProtoBProtocol>();
    setup.readSteps = RemoteCfg32ReadSteps();
    setup.stopReadAtFailure = true;
    setup.readDoneLog = ParamDialogSetup::ReadDoneLog::Always;
    setup.closingFlag = true;
    // Captions go through FormatId4, the same form RemoteCfg32Rows gives its rows.
    setup.captionOf = FormatId4;
    setup.readButtonName = QStringLiteral("suiButton14");
    setup.writeButtonName = QStringLiteral("suiButton2");
    return setup;
}

Tfrmremotecfg32::Tfrmremotecfg32(TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel)
    : RemoteConfigDialog(MakeSetup(), shared, channel)
{
    ArrangeStandard(QStringLiteral("DTU参数设置"), {}, SendDataGroup());
    SetColumnWidths(200, 160, 420);
    resize(900, 720);
}
