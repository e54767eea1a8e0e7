#pragma once
#include "dialogs/framework/ParamDialog.h"
#include "engine/RemoteDialog.h"

class RemoteComTransport;
class TRemoteCOM;

// A configuration dialog of the control: the parameter-dialog window over
// the remote channel of the DTU it was last opened for. Loop thread.
class RemoteConfigDialog : public ParamDialog, public ConfigDialog {
    Q_OBJECT
public:
    // `setup` gets its transport and gate here.
    RemoteConfigDialog(ParamDialogSetup setup, TRemoteCOM& shared, const std::shared_ptr<RequestGate>& gate);

    QWidget* Window() override { return this; }
    void PrepareDialog() override { ParamDialog::PrepareDialog(); }
    void SetDTUInfo(const QString& caption) override;
    void SetTarget(const QByteArray& id) override;
    // The DTU the dialog was last opened for.
    QByteArray Target() const;

protected:
    // Hands bytes to the target DTU's first serial port as user data (the
    // engine's downstream send); its result is not reported.
    void SendUserData(const QByteArray& data);

private:
    static ParamDialogSetup WithTransport(ParamDialogSetup setup, TRemoteCOM& shared,
                                          const std::shared_ptr<RequestGate>& gate);
    TRemoteCOM& shared_;
    RemoteComTransport* remote_; // the transport, owned by the window
};
