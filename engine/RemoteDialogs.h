#pragma once
#include "engine/DialogChoice.h"
#include "engine/RemoteDialog.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

class ConfigChannel;
class TRemoteCOM;
class QWidget;

// Makes a configuration dialog bound to the control's shared handle and
// its configuration channel (its gate).
using ConfigDialogFactory =
    std::function<std::unique_ptr<ConfigDialog>(TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel)>;
// Makes a firmware download dialog; the opener fills its handle slot.
using UpgradeDialogFactory = std::function<std::unique_ptr<UpgradeDialog>()>;

// The dialog classes the library offers, process wide. A class without a
// factory is not available: opening it does nothing. Each dialog
// registers its factory once, before the first control opens dialogs.
// Thread safe. Each setter returns the factory it replaced.
namespace DialogClasses {
ConfigDialogFactory SetConfigFactory(ConfigDialogClass c, ConfigDialogFactory factory); // empty removes
UpgradeDialogFactory SetUpgradeFactory(UpgradeDialogClass c, UpgradeDialogFactory factory);
ConfigDialogFactory ConfigFactory(ConfigDialogClass c);
UpgradeDialogFactory UpgradeFactory(UpgradeDialogClass c);

// A dialog unit registers its class when the library is loaded:
//   const DialogClasses::ConfigRegistration registration(ConfigDialogClass::X, factory);
struct ConfigRegistration {
    ConfigRegistration(ConfigDialogClass c, ConfigDialogFactory factory) { SetConfigFactory(c, std::move(factory)); }
};
struct UpgradeRegistration {
    UpgradeRegistration(UpgradeDialogClass c, UpgradeDialogFactory factory) { SetUpgradeFactory(c, std::move(factory)); }
};
} // namespace DialogClasses

// The dialogs one control has created, and their lifetimes: configuration
// dialogs live until the control frees this object (DeInit); a firmware
// download dialog frees itself when closed for good, and one still open is
// freed here. An upgrade dialog's object is its Window(). Loop thread.
class TRemoteDialogs {
public:
    TRemoteDialogs() = default;
    ~TRemoteDialogs();
    TRemoteDialogs(const TRemoteDialogs&) = delete;
    TRemoteDialogs& operator=(const TRemoteDialogs&) = delete;

    // The control's instance of the class, created on first use with the
    // shared handle and channel; null when the class is not available.
    ConfigDialog* ConfigInstance(ConfigDialogClass c, TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel);
    // The instance if it was created, else null.
    ConfigDialog* ExistingConfig(ConfigDialogClass c) const;

    // A new dialog of the class, tracked until it frees itself; null when
    // the class is not available.
    UpgradeDialog* CreateUpgrade(UpgradeDialogClass c);
    int OpenUpgradeCount() const;
    // Closes every open download dialog for good, also one hidden while
    // its download goes on.
    void CloseUpgrades();

    // Hands a configuration request built for the host to the cellular-DTU
    // dialog, when it exists.
    void LogHostConfigRequest(const QByteArray& request);

private:
    std::map<ConfigDialogClass, std::unique_ptr<ConfigDialog>> config_;
    QList<QPointer<QWidget>> upgrades_;
};
