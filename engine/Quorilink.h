#pragma once
#include <QByteArray>
#include <QString>
#include <memory>

namespace quori::net {
class IntervalTimer;
}
class ConfigChannel;
class TDataCenter;
class TDriveThread;
class TRemoteCOM;
class TRemoteDialogs;
class EngineEvents;

// The control object behind one automation instance: it owns the engine,
// the drive thread, the watchdog timer and the shared remote handle, and
// runs the life cycle Init -> StartService -> StopService -> DeInit.
// Not thread safe: every method runs in the loop thread that created it.
class TQuorilink {
public:
    TQuorilink();
    ~TQuorilink();
    TQuorilink(const TQuorilink&) = delete;
    TQuorilink& operator=(const TQuorilink&) = delete;

    // Where events go; null restores the silent sink. The sink must outlive
    // its registration.
    void setEvents(EngineEvents* events);
    EngineEvents& events() const { return *events_; }

    int Init();
    int StartService(int port);
    int StopService();
    int DeInit();

    static QString GetVersion();

    // The engine, or null before Init and after DeInit. Methods that need it
    // fail (the automation layer turns that into a failed call status).
    TDataCenter* engine() const { return engine_.get(); }
    TDriveThread* driveThread() const { return drive_.get(); }
    quori::net::IntervalTimer* watchdogTimer() const { return watchdog_.get(); }
    TRemoteCOM* sharedRemote() const { return sharedRemote_.get(); }
    // What all dialogs of the control share on the configuration channel
    // (one request at a time); kept with the shared handle.
    const std::shared_ptr<ConfigChannel>& configChannel() const { return configChannel_; }

    void WatchdogTimerTick();

    // Opens the DTU's configuration or firmware download dialog.
    void RemoteCfg(const QByteArray& id);
    void RemoteUpgrade(const QByteArray& id);
    // Registers the outside SMS control library when its file is present.
    void SmsCfg();

    // Used by the engine's service operations.
    void SuspendDrive();
    void ResumeDrive();
    // Any thread.
    void WakeDrive();
    // Closes every DTU's firmware download dialog (service stop).
    void CloseUpgradeForms();

    // The dialogs this control created; made on first use, freed by DeInit.
    TRemoteDialogs& remoteDialogs();
    // Null while no dialog was ever asked for.
    TRemoteDialogs* openedDialogs() const { return dialogs_.get(); }

private:
    EngineEvents* events_;
    std::unique_ptr<TDataCenter> engine_;
    std::unique_ptr<TDriveThread> drive_;
    std::unique_ptr<quori::net::IntervalTimer> watchdog_;
    std::unique_ptr<TRemoteCOM> sharedRemote_;
    std::shared_ptr<ConfigChannel> configChannel_;
    std::unique_ptr<TRemoteDialogs> dialogs_;
};
