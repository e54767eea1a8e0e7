#pragma once
#include "bench/host/BenchControl.h"
#include "engine/automation/IQuorilink.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ConnectionPoint.h"

namespace bench {
struct ServerCounters;
}

// The control created by class identifier through the COM-like runtime,
// like any host creates it, with an event sink on its connection point.
// A method the control answers with E_NOTIMPL (its automation layer is
// still growing) is done on the engine behind it instead, once and for
// all; path() names such methods so the report shows it.
class ComBenchControl final : public BenchControl {
public:
    explicit ComBenchControl(bench::ServerCounters& counters);
    ~ComBenchControl() override;

    // False when the class could not be created or the sink not connected;
    // `failure` says why.
    bool ready() const { return bool(control_) && cookie_ != 0; }
    const std::string& failure() const { return failure_; }

    std::string path() const override;
    int init() override;
    int startService(int port) override;
    int addDTU(const QByteArray& id, const QByteArray& password) override;
    int sendData(const QByteArray& id, const QByteArray& payload) override;
    TQuorilink& control() override;

private:
    class Sink;
    friend class Sink;
    void onData(qcom::BSTR id, int32_t length);

    bench::ServerCounters& counters_;
    qcom::ComPtr<IQuorilink> control_;
    qcom::ComPtr<qcom::IConnectionPoint> point_;
    Sink* sink_ = nullptr;
    uint32_t cookie_ = 0;
    qcom::BSTR readBuffer_ = nullptr;
    bool engineAdd_ = false;
    bool engineRead_ = false;
    bool engineSend_ = false;
    std::string failure_;
};
