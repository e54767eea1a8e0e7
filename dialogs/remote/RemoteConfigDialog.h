#pragma once
#include "dialogs/framework/ParamDialog.h"
#include "engine/RemoteDialog.h"

class ConfigChannel;
class QPlainTextEdit;
class QPushButton;
class RemoteComTransport;
class TRemoteCOM;

// A configuration dialog of the control: the parameter-dialog window over
// the remote channel of the DTU it was last opened for, sharing the
// channel's gate with the control's other dialogs.
// Loop thread.
class RemoteConfigDialog : public ParamDialog, public ConfigDialog {
    Q_OBJECT
public:
    // `setup` gets its transport and gate here.
    RemoteConfigDialog(ParamDialogSetup setup, TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel);

    QWidget* Window() override { return this; }
    void PrepareDialog() override { ParamDialog::PrepareDialog(); }
    void SetDTUInfo(const QString& caption) override;
    void SetTarget(const QByteArray& id) override;
    // The DTU the dialog was last opened for.
    QByteArray Target() const;

    // "发送数据": the whole text of Memo2 (line breaks as CR LF) as user
    // data, as its code page 936 bytes (nothing goes when a character has
    // none); for the dialogs that have the group (SendDataGroup).
    void Button1Click();

protected:
    // Hands bytes to the target DTU's first serial port as user data (the
    // engine's downstream send); its result is not reported.
    void SendUserData(const QByteArray& data);
    // The group of a text box Memo2 and the button Button1 "发送数据".
    QWidget* SendDataGroup();

    QPlainTextEdit* Memo2 = nullptr;
    QPushButton* Button1 = nullptr;

private:
    static ParamDialogSetup WithTransport(ParamDialogSetup setup, TRemoteCOM& shared,
                                          const std::shared_ptr<ConfigChannel>& channel);
    TRemoteCOM& shared_;
    std::shared_ptr<ConfigChannel> channel_;
    RemoteComTransport* remote_; // the transport, owned by the window
};
