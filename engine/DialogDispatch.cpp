// Opening the remote configuration and firmware download dialogs, and the
// registration of the outside SMS control library.
#include "engine/DataCenter.h"
#include "engine/DialogChoice.h"
#include "engine/Quorilink.h"
#include "engine/RegisterControlFile.h"
#include "engine/RemoteCOM.h"
#include "engine/RemoteDialogs.h"
#include "engine/protocol/LinkProtocol.h"
#include "platform/ui/Prompts.h"

#include <QFileInfo>

namespace {

QString DTUInfoCaption(const QByteArray& id)
{
    return QStringLiteral("DTUID:") + QString::fromLatin1(id);
}

} // namespace

TRemoteDialogs& TQuorilink::remoteDialogs()
{
    if (!dialogs_)
        dialogs_ = std::make_unique<TRemoteDialogs>();
    return *dialogs_;
}

void TQuorilink::RemoteCfg(const QByteArray& id)
{
    if (!engine_)
        return;
    const TDTUChannel* c = engine_->FindDTU(id);
    if (!c || c->Status != csOnline) {
        Prompts::current().message(QString(), QStringLiteral("DTU不在线,不能进行远程设置"));
        return;
    }
    ConfigDialog* dialog =
        remoteDialogs().ConfigInstance(ChooseConfigDialog(c->Version), *sharedRemote_, configChannel_);
    if (!dialog)
        return; // that dialog class is not part of this build
    dialog->PrepareDialog();
    sharedRemote_->RemoteID = id;
    sharedRemote_->RemoteType = rtConfig;
    // Only this dialog moves to the DTU: another one still labelled with
    // its own DTU keeps talking to that one.
    dialog->SetTarget(id);
    dialog->SetDTUInfo(DTUInfoCaption(id));
    ShowModeless(dialog->Window());
}

void TQuorilink::RemoteUpgrade(const QByteArray& id)
{
    if (!engine_)
        return;
    TDTUChannel* c = engine_->FindDTU(id);
    if (!c)
        return;
    if (c->Status != csOnline) {
        Prompts::current().message(QString(), QStringLiteral("DTU不在线,不能进行远程升级"));
        return;
    }
    if (!c->Extras().UpgradeForm) {
        UpgradeDialog* dialog = remoteDialogs().CreateUpgrade(ChooseUpgradeDialog(c->Version));
        if (!dialog)
            return; // that dialog class is not part of this build
        auto remote = std::make_unique<TRemoteCOM>();
        remote->RemoteEngine = engine_.get();
        dialog->SetRemote(std::move(remote));
        dialog->SetConfigChannel(configChannel_);
        dialog->PrepareDialog();
        dialog->Remote()->RemoteID = id;
        dialog->Remote()->RemoteType = rtUpgrade;
        dialog->SetDTUInfo(DTUInfoCaption(id));
        // Looked up again: preparing a window may have run the loop.
        c = engine_->FindDTU(id);
        if (!c)
            return;
        c->Extras().UpgradeForm = dialog->Window();
    }
    // An existing dialog is shown as it is, whatever class it has.
    ShowModeless(c->Extras().UpgradeForm);
}

void TQuorilink::SmsCfg()
{
    const QString file = QString::fromLatin1(kSmsControlFile);
    if (QFileInfo::exists(file))
        RegisterControlFile(file);
}
