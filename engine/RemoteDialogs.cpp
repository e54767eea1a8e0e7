/*
 * Keeps process-wide tables of dialog factories behind one mutex and tracks the dialogs each
 * control created. Configuration dialogs are made once per class through ConfigInstance and owned
 * in a map until this object is destroyed. Upgrade dialogs own themselves once CreateUpgrade
 * releases them. They are remembered only through guarded pointers, so CloseUpgrades,
 * OpenUpgradeCount and the destructor skip any already freed.
 */
#include "engine/RemoteDialogs.h"

#include <QWidget>
#include <algorithm>
#include <mutex>

namespace {

struct Factories {
    std::mutex mutex;
    std::map<ConfigDialogClass, ConfigDialogFactory> config;
    std::map<UpgradeDialogClass, UpgradeDialogFactory> upgrade;
};

Factories& factories()
{
    // A function-local static is built on first use, so registrations made from other units'
    // static initialisers find it ready whatever the initialisation order.
    static Factories f;
    return f;
}

template <typename Map, typename Key, typename Value>
Value setOrErase(Map& map, Key key, Value value)
{
    Value previous;
    if (const auto it = map.find(key); it != map.end()) {
        previous = std::move(it->second);
        map.erase(it);
    }
    // An empty value only removes the entry, so a later look-up returns an empty function and the
    // class reads as not available. Example: setting X to empty while F is registered returns F
    // and leaves X absent.
    if (value)
        map[key] = std::move(value);
    return previous;
}

template <typename Map, typename Key>
typename Map::mapped_type lookUp(const Map& map, Key key)
{
    const auto it = map.find(key);
    // The copy is returned so the caller can invoke the factory after the mutex is released.
    return it == map.end() ? typename Map::mapped_type() : it->second;
}

} // namespace

ConfigDialogFactory DialogClasses::SetConfigFactory(ConfigDialogClass c, ConfigDialogFactory factory)
{
    std::lock_guard<std::mutex> guard(factories().mutex);
    return setOrErase(factories().config, c, std::move(factory));
}

UpgradeDialogFactory DialogClasses::SetUpgradeFactory(UpgradeDialogClass c, UpgradeDialogFactory factory)
{
    std::lock_guard<std::mutex> guard(factories().mutex);
    return setOrErase(factories().upgrade, c, std::move(factory));
}

ConfigDialogFactory DialogClasses::ConfigFactory(ConfigDialogClass c)
{
    std::lock_guard<std::mutex> guard(factories().mutex);
    return lookUp(factories().config, c);
}

UpgradeDialogFactory DialogClasses::UpgradeFactory(UpgradeDialogClass c)
{
    std::lock_guard<std::mutex> guard(factories().mutex);
    return lookUp(factories().upgrade, c);
}

TRemoteDialogs::~TRemoteDialogs()
{
    // Upgrade dialogs first: each unbinds itself from its DTU's channel
    // while the engine still exists.
    for (const QPointer<QWidget>& form : upgrades_)
        delete form.data();
    upgrades_.clear();
    config_.clear();
}

ConfigDialog* TRemoteDialogs::ConfigInstance(ConfigDialogClass c, TRemoteCOM& shared,
                                             const std::shared_ptr<ConfigChannel>& channel)
{
    if (ConfigDialog* existing = ExistingConfig(c))
        return existing;
    const ConfigDialogFactory factory = DialogClasses::ConfigFactory(c);
    if (!factory)
        return nullptr;
    std::unique_ptr<ConfigDialog> dialog = factory(shared, channel);
    ConfigDialog* made = dialog.get();
    // A factory that returns null leaves no entry, so the next call asks the factory again.
    if (made)
        config_[c] = std::move(dialog);
    return made;
}

ConfigDialog* TRemoteDialogs::ExistingConfig(ConfigDialogClass c) const
{
    const auto it = config_.find(c);
    return it == config_.end() ? nullptr : it->second.get();
}

UpgradeDialog* TRemoteDialogs::CreateUpgrade(UpgradeDialogClass c)
{
    const UpgradeDialogFactory factory = DialogClasses::UpgradeFactory(c);
    if (!factory)
        return nullptr;
    // From here on the dialog owns itself (it frees itself when closed for
    // good); the list only remembers it for DeInit.
    UpgradeDialog* dialog = factory().release();
    if (!dialog)
        return nullptr;
    // Pointers of dialogs that freed themselves are pruned here, which keeps the list from growing
    // with each opening.
    upgrades_.removeIf([](const QPointer<QWidget>& form) { return form.isNull(); });
    upgrades_.append(QPointer<QWidget>(dialog->Window()));
    return dialog;
}

int TRemoteDialogs::OpenUpgradeCount() const
{
    // Only windows that still exist are counted; the pointer of a dialog that was freed reads
    // null.
    return int(std::count_if(upgrades_.begin(), upgrades_.end(),
                             [](const QPointer<QWidget>& form) { return !form.isNull(); }));
}

void TRemoteDialogs::CloseUpgrades()
{
    // A copy: closing one frees it.
    const QList<QPointer<QWidget>> open = upgrades_;
    for (const QPointer<QWidget>& form : open)
        if (form)
            CloseDialogWindow(form.data());
}

void TRemoteDialogs::LogHostConfigRequest(const QByteArray& request)
{
    if (ConfigDialog* cellular = ExistingConfig(ConfigDialogClass::TfrmRemoteCfgRM))
        cellular->LogHostRequest(request);
}
