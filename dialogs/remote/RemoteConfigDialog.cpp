#include "dialogs/remote/RemoteConfigDialog.h"

#include "dialogs/remote/RemoteComTransport.h"
#include "engine/DataCenter.h"
#include "engine/RemoteCOM.h"

#include <QLabel>
#include <mutex>

ParamDialogSetup RemoteConfigDialog::WithTransport(ParamDialogSetup setup, TRemoteCOM& shared,
                                                   const std::shared_ptr<RequestGate>& gate)
{
    setup.transport = std::make_unique<RemoteComTransport>(shared);
    setup.gate = gate;
    return setup;
}

RemoteConfigDialog::RemoteConfigDialog(ParamDialogSetup setup, TRemoteCOM& shared,
                                       const std::shared_ptr<RequestGate>& gate)
    : ParamDialog(WithTransport(std::move(setup), shared, gate)),
      shared_(shared),
      remote_(static_cast<RemoteComTransport*>(&Transport()))
{
}

void RemoteConfigDialog::SetDTUInfo(const QString& caption)
{
    lbDTUInfo->setText(caption);
}

void RemoteConfigDialog::SetTarget(const QByteArray& id)
{
    if (remote_->setTarget(id))
        NoteNewTarget();
}

QByteArray RemoteConfigDialog::Target() const
{
    return remote_->currentTarget();
}

void RemoteConfigDialog::SendUserData(const QByteArray& data)
{
    TDataCenter* engine = shared_.RemoteEngine;
    if (!engine)
        return;
    std::lock_guard<std::recursive_mutex> guard(engine->Lock);
    engine->SendToDTU(Target(), data, int(data.size()));
}
