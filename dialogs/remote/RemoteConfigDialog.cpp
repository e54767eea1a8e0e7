/*
 * Binds the parameter-dialog window to the remote channel. Before ParamDialog is built, the
 * constructor installs a RemoteComTransport and the channel's gate into the setup, then keeps a
 * typed pointer to that transport for retargeting. SetTarget and Target go through that transport.
 * The optional send-data group pushes raw user data to the current target through the engine,
 * bypassing the configuration channel.
 */
#include "dialogs/remote/RemoteConfigDialog.h"

#include "dialogs/framework/ConfigChannel.h"
#include "dialogs/framework/ParamCodecs.h"
#include "dialogs/remote/RemoteComTransport.h"
#include "engine/DataCenter.h"
#include "engine/RemoteCOM.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <mutex>

// Static, because it runs in the member-initializer list before the dialog exists. The gate comes
// from the shared channel, so this dialog waits on the same gate as the control's other dialogs.
ParamDialogSetup RemoteConfigDialog::WithTransport(ParamDialogSetup setup, TRemoteCOM& shared,
                                                   const std::shared_ptr<ConfigChannel>& channel)
{
    setup.transport = std::make_unique<RemoteComTransport>(shared);
    setup.gate = channel->gate();
    return setup;
}

// The static_cast of Transport() holds only because WithTransport installed a RemoteComTransport
// just before the base was built.
RemoteConfigDialog::RemoteConfigDialog(ParamDialogSetup setup, TRemoteCOM& shared,
                                       const std::shared_ptr<ConfigChannel>& channel)
    : ParamDialog(WithTransport(std::move(setup), shared, channel)),
      shared_(shared),
      channel_(channel),
      remote_(static_cast<RemoteComTransport*>(&Transport()))
{
}

void RemoteConfigDialog::SetDTUInfo(const QString& caption)
{
    lbDTUInfo->setText(caption);
}

void RemoteConfigDialog::SetTarget(const QByteArray& id)
{
    // NoteNewTarget runs only on a real change, as setTarget reports it.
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
    // Without an engine on the shared handle, nothing is sent and nothing is reported.
    if (!engine)
        return;
    // The engine's recursive mutex is held for the whole send.
    std::lock_guard<std::recursive_mutex> guard(engine->Lock);
    engine->SendToDTU(Target(), data, int(data.size()));
}

QWidget* RemoteConfigDialog::SendDataGroup()
{
    auto* group = new QGroupBox;
    Memo2 = new QPlainTextEdit(group);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Button1 = new QPushButton(QStringLiteral("发送数据"), group);
    Button1->setObjectName(QStringLiteral("Button1"));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(Memo2, 1);
    layout->addWidget(Button1);
    group->setFixedWidth(260);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    return group;
}

void RemoteConfigDialog::Button1Click()
{
    // The raw send does not use the configuration channel, so it stays
    // usable while a request waits.
    if (!Memo2)
        return;
    QString text = Memo2->toPlainText();
    // Plain-text line breaks are LF, and the device gets CR LF, so "a\nb" goes as a, CR, LF, b.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // A text with characters code page 936 has none for is not sent as
    // something else.
    if (const std::optional<QByteArray> data = EncodeCp936Text(text))
        SendUserData(*data);
}
