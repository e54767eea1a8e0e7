/*
 * Recording implementations of ConfigDialog and UpgradeDialog keep what they receive: their class,
 * caption, target, logged requests and number of preparations. RecordingDialogClasses swaps the
 * factory of every dialog class through DialogClasses. Its constructor stores the factory each
 * setter returns, indexed by the class value, and its destructor installs them back. Dialogs are
 * therefore recorded only while a RecordingDialogClasses object is alive.
 */
#pragma once
// Stand-in dialogs that record what the opener does to them, and a scope
// that makes them the available dialog classes.
#include "dialogs/framework/FrameLog.h"
#include "engine/RemoteCOM.h"
#include "engine/RemoteDialogs.h"

#include <QCloseEvent>
#include <QStringList>
#include <QWidget>

class RecordingConfigDialog : public QWidget, public ConfigDialog {
public:
    RecordingConfigDialog(ConfigDialogClass cls, TRemoteCOM& shared) : cls(cls), shared(shared) {}
    QWidget* Window() override { return this; }
    void PrepareDialog() override
    {
        // Each preparation is counted and clears the log, so log holds only the requests made
        // since the last PrepareDialog.
        ++prepared;
        log.clear();
    }
    void SetDTUInfo(const QString& caption) override { lbDTUInfo = caption; }
    void SetTarget(const QByteArray& id) override { target = id; }
    void LogHostRequest(const QByteArray& request) override { log << RequestLogLine(request); }

    ConfigDialogClass cls;
    // This is a reference to the object passed to the factory, so that object must outlive the
    // dialog.
    TRemoteCOM& shared;
    int prepared = 0;
    QString lbDTUInfo;
    QByteArray target;
    QStringList log;
};

// Closing it is closing for good, as for the real download dialogs when
// no download runs.
class RecordingUpgradeDialog : public QWidget, public UpgradeDialog {
public:
    explicit RecordingUpgradeDialog(UpgradeDialogClass cls) : cls(cls) {}
    QWidget* Window() override { return this; }
    void PrepareDialog() override { ++prepared; }
    void SetDTUInfo(const QString& caption) override { lbDTUInfo = caption; }

    UpgradeDialogClass cls;
    int prepared = 0;
    QString lbDTUInfo;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The dialog is released from its channel before deleteLater. Deletion waits for the event
        // loop, so closeEvent finishes on a live object.
        ReleaseFromChannel();
        event->accept();
        deleteLater();
    }
};

// Replaces every dialog class for its scope (by the recording stand-ins,
// or by nothing) and puts the library's own classes back afterwards.
class RecordingDialogClasses {
public:
    explicit RecordingDialogClasses(bool none = false)
    {
        for (ConfigDialogClass c : kConfig)
            savedConfig_[size_t(c)] = DialogClasses::SetConfigFactory(
                c, none ? ConfigDialogFactory()
                        : [c](TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>&) {
                              return std::make_unique<RecordingConfigDialog>(c, shared);
                          });
        for (UpgradeDialogClass c : kUpgrade)
            savedUpgrade_[size_t(c)] = DialogClasses::SetUpgradeFactory(
                c, none ? UpgradeDialogFactory() : [c] { return std::make_unique<RecordingUpgradeDialog>(c); });
    }
    ~RecordingDialogClasses()
    {
        for (ConfigDialogClass c : kConfig)
            DialogClasses::SetConfigFactory(c, savedConfig_[size_t(c)]);
        for (UpgradeDialogClass c : kUpgrade)
            DialogClasses::SetUpgradeFactory(c, savedUpgrade_[size_t(c)]);
    }

private:
    // Entries are indexed by size_t(c), so each class value must be below the array size: five for
    // config dialogs and two for upgrade dialogs.
    ConfigDialogFactory savedConfig_[5];
    UpgradeDialogFactory savedUpgrade_[2];
    static constexpr ConfigDialogClass kConfig[] = {
        ConfigDialogClass::TfrmRemoteCfgRM, ConfigDialogClass::TfrmBVWBCfg, ConfigDialogClass::Tfrmremotecfg32,
        ConfigDialogClass::TfrmRemoteCfg, ConfigDialogClass::TfrmRemoteCfgE};
    static constexpr UpgradeDialogClass kUpgrade[] = {UpgradeDialogClass::TfrmUpgradeArm,
                                                      UpgradeDialogClass::TfrmRemoteUpgrade};
};
