#pragma once
#include <QString>
#include <memory>

class QWidget;
class ConfigChannel;
class TRemoteCOM;

// What every configuration and firmware download dialog offers the control
// that opens it. A dialog is a window without owner; the opener prepares
// it, labels it and shows it modeless.
class RemoteDialog {
public:
    virtual ~RemoteDialog() = default;

    virtual QWidget* Window() = 0;
    // Resets the dialog for an opening (each dialog says what it resets).
    virtual void PrepareDialog() = 0;
    // The caption of its lbDTUInfo label ("DTUID:" + ID).
    virtual void SetDTUInfo(const QString& caption) = 0;
};

// A configuration dialog: one instance per class and control. It talks to
// the DTU it was last opened for (SetTarget), lent the engine by the
// control's shared handle, and makes its requests one at a time with every
// other configuration dialog of the control (the configuration channel kept
// with the shared handle, whose gate they share). Closing it only hides it;
// the control frees it at DeInit.
class ConfigDialog : public RemoteDialog {
public:
    // The DTU the dialog talks to from now on; an operation already running
    // stays with its own.
    virtual void SetTarget(const QByteArray& id) {}
    // A configuration request the control built for its host; the
    // cellular-DTU dialog logs these in its frame log, others ignore them.
    virtual void LogHostRequest(const QByteArray& request) {}
};

// A firmware download dialog: one per DTU, owning its own handle. When
// closed for good it calls ReleaseFromChannel and frees itself; one still
// open when the control is de-initialised is freed by the control.
class UpgradeDialog : public RemoteDialog {
public:
    ~UpgradeDialog() override;

    // The handle slot the opener fills; null once released.
    void SetRemote(std::unique_ptr<TRemoteCOM> remote);
    TRemoteCOM* Remote() const { return remote_.get(); }
    // The configuration channel of the control's configuration dialogs,
    // which the opener hands on: a request of this dialog on that channel
    // (the version query) takes its gate too. Null: none to share.
    void SetConfigChannel(std::shared_ptr<ConfigChannel> channel) { configChannel_ = std::move(channel); }
    const std::shared_ptr<ConfigChannel>& SharedChannel() const { return configChannel_; }

    // Unbinds the dialog from its DTU's channel (found by the handle's DTU
    // ID, so a removed DTU is simply not found) and frees the handle. Safe
    // to repeat.
    void ReleaseFromChannel();

private:
    std::unique_ptr<TRemoteCOM> remote_;
    std::shared_ptr<ConfigChannel> configChannel_;
    QWidget* form_ = nullptr; // Window(), kept for the destructor
};

// Shows a dialog modeless and brings it to the front.
void ShowModeless(QWidget* window);

// Closes a dialog as its close button would, also when it is hidden: a
// window that an earlier close only hid gets no close event from close().
void CloseDialogWindow(QWidget* window);
