/*
 * Gives a firmware download dialog its handle and unbinds it from its DTU's channel on release,
 * and shows or closes dialog windows for the opener.
 */
#include "engine/RemoteDialog.h"

#include "engine/DataCenter.h"
#include "engine/RemoteCOM.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>

UpgradeDialog::~UpgradeDialog()
{
    ReleaseFromChannel();
}

void UpgradeDialog::SetRemote(std::unique_ptr<TRemoteCOM> remote)
{
    remote_ = std::move(remote);
    // Window() is kept now because the destructor runs after the derived part is gone and cannot
    // reach it through the virtual call.
    form_ = Window();
}

void UpgradeDialog::ReleaseFromChannel()
{
    if (!remote_)
        return;
    if (TDataCenter* engine = remote_->RemoteEngine)
        if (TDTUChannel* c = engine->FindDTU(remote_->RemoteID))
            if (TDTUChannelExtras* x = c->ExtrasIfAny(); x && x->UpgradeForm == form_)
                x->UpgradeForm = nullptr;
    remote_.reset();
}

void ShowModeless(QWidget* window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

void CloseDialogWindow(QWidget* window)
{
    if (!window)
        return;
    if (!window->isHidden()) {
        window->close();
        return;
    }
    QCloseEvent event;
    QCoreApplication::sendEvent(window, &event);
}
