/*
 * Bench control that holds TQuorilink directly and receives its events through the engine's event
 * interface, bypassing any automation layer. Init and StartService pass straight through, while
 * add and send go to the engine in the .cpp. The events land in the private overrides, and only
 * the engine reaches them, through the pointer given to setEvents.
 */
#pragma once
#include "bench/host/BenchControl.h"
#include "engine/EngineEvents.h"
#include "engine/Quorilink.h"

namespace bench {
struct ServerCounters;
}

// The control object held directly, its events taken from the engine
// without the automation layer.
class DirectBenchControl final : public BenchControl, private NullEngineEvents {
public:
    // The counters must outlive this object; every event writes to them.
    explicit DirectBenchControl(bench::ServerCounters& counters);
    ~DirectBenchControl() override;

    std::string path() const override { return "direct"; }
    int init() override { return control_.Init(); }
    int startService(int port) override { return control_.StartService(port); }
    int addDTU(const QByteArray& id, const QByteArray& password) override;
    int sendData(const QByteArray& id, const QByteArray& payload) override;
    TQuorilink& control() override { return control_; }

private:
    // Private overrides of NullEngineEvents; events this class does not override keep that base's
    // behaviour.
    void OnDTUData(const QByteArray& id, int dataLen) override;
    void OnDTULogin(const QByteArray& id, const QByteArray& pwd, int status) override;
    void OnSysError(int code, const QString& message, const QByteArray& id) override;
    void OnDTUDisconnect(const QByteArray& id) override;
    void OnDTUBeat(const QByteArray& id) override;
    void OnDTUDataX(const QByteArray& id, const QByteArray& data) override;

    bench::ServerCounters& counters_;
    // Reused across data events, so each read fills the same buffer.
    QByteArray readBuffer_;
    // Declared last, so it is destroyed before the buffer and the counters reference it can fill.
    TQuorilink control_;
};
