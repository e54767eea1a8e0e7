#include "engine/Quorilink.h"

#include "dialogs/framework/ConfigChannel.h"
#include "engine/DataCenter.h"
#include "engine/DriveThread.h"
#include "engine/EngineEvents.h"
#include "engine/RemoteCOM.h"
#include "engine/RemoteDialog.h"
#include "engine/RemoteDialogs.h"
#include "platform/net/IntervalTimer.h"

#include <QWidget>

namespace {
NullEngineEvents silentEvents;
constexpr int kWatchdogIntervalMs = 10000;
}

TQuorilink::TQuorilink() : events_(&silentEvents) {}

TQuorilink::~TQuorilink()
{
    DeInit();
}

void TQuorilink::setEvents(EngineEvents* events)
{
    events_ = events ? events : &silentEvents;
}

QString TQuorilink::GetVersion()
{
    return QStringLiteral("BV-Quorimax ActiveX Thread Version4.26 QNW");
}

int TQuorilink::Init()
{
    if (!engine_)
        engine_ = std::make_unique<TDataCenter>(this);
    engine_->Owner = this;
    engine_->InitCenter(QStringLiteral("DataCenter01"));
    if (!drive_)
        drive_ = std::make_unique<TDriveThread>(this);
    if (!watchdog_) {
        watchdog_ = std::make_unique<quori::net::IntervalTimer>([this] { WatchdogTimerTick(); });
        watchdog_->setInterval(kWatchdogIntervalMs);
        watchdog_->start();
    }
    if (!sharedRemote_)
        sharedRemote_ = std::make_unique<TRemoteCOM>();
    sharedRemote_->RemoteEngine = engine_.get();
    if (!configChannel_)
        configChannel_ = ConfigChannel::create();
    return 0;
}

int TQuorilink::StartService(int port)
{
    if (!engine_)
        Init();
    // Restarting a running timer would put its tick off again: a host that
    // calls this more often than every tick would starve the watchdog.
    if (!watchdog_->isActive())
        watchdog_->start();
    return engine_->OpenService(port);
}

int TQuorilink::StopService()
{
    if (!engine_)
        return 0;
    if (watchdog_)
        watchdog_->stop();
    return engine_->CloseService();
}

int TQuorilink::DeInit()
{
    if (engine_)
        StopService();
    // Before the engine: an upgrade dialog unbinds itself from its channel.
    dialogs_.reset();
    drive_.reset();
    if (engine_) {
        engine_->RemoveAllDTUs();
        engine_.reset();
    }
    watchdog_.reset();
    sharedRemote_.reset();
    configChannel_.reset();
    return 0;
}

void TQuorilink::WatchdogTimerTick()
{
    if (engine_)
        engine_->CheckLinks();
}

void TQuorilink::SuspendDrive()
{
    if (drive_)
        drive_->Suspend();
}

void TQuorilink::ResumeDrive()
{
    if (drive_)
        drive_->Resume();
}

void TQuorilink::WakeDrive()
{
    if (drive_)
        drive_->Wake();
}

void TQuorilink::CloseUpgradeForms()
{
    // Every dialog the control made, also one whose DTU was removed while
    // its download went on.
    if (dialogs_)
        dialogs_->CloseUpgrades();
}
