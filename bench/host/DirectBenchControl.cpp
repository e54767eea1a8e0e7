/*
 * Adapts a TQuorilink held by value to the bench interface. The constructor makes this object the
 * control's event receiver, and the destructor detaches it before DeInit, so events stop reaching
 * this object before the control shuts down. Registering and sending go straight to the control's
 * engine. Each engine event bumps one field of the shared ServerCounters, and data events first
 * pull the pending bytes into readBuffer_.
 */
#include "bench/host/DirectBenchControl.h"

#include "bench/common/ServerCounters.h"
#include "engine/DataCenter.h"

DirectBenchControl::DirectBenchControl(bench::ServerCounters& counters) : counters_(counters)
{
    // From here on, the control's events arrive at the private overrides below.
    control_.setEvents(this);
}

DirectBenchControl::~DirectBenchControl()
{
    // Detached first, so nothing DeInit triggers calls back into this object.
    control_.setEvents(nullptr);
    control_.DeInit();
}

int DirectBenchControl::addDTU(const QByteArray& id, const QByteArray& password)
{
    // -1 when the control has no engine; otherwise the engine's own result.
    return control_.engine() ? control_.engine()->RegisterDTU(id, password) : -1;
}

int DirectBenchControl::sendData(const QByteArray& id, const QByteArray& payload)
{
    // The whole payload is sent, its length taken from the array.
    return control_.engine() ? control_.engine()->SendToDTU(id, payload, int(payload.size())) : -1;
}

void DirectBenchControl::OnDTUData(const QByteArray& id, int dataLen)
{
    ++counters_.data;
    // Fetches the announced bytes; only a zero result counts as a read, with the payload passed on
    // for checking.
    if (control_.engine()->TakePendingData(id, dataLen, readBuffer_) == 0) {
        ++counters_.reads;
        counters_.payloadSeen(readBuffer_.constData(), size_t(readBuffer_.size()));
    }
}

void DirectBenchControl::OnDTULogin(const QByteArray&, const QByteArray&, int status)
{
    // Status 0 counts as a login; any other status counts as a refusal.
    ++(status == 0 ? counters_.logins : counters_.refusedLogins);
}

void DirectBenchControl::OnSysError(int, const QString&, const QByteArray&) { ++counters_.errors; }
void DirectBenchControl::OnDTUDisconnect(const QByteArray&) { ++counters_.disconnects; }
void DirectBenchControl::OnDTUBeat(const QByteArray&) { ++counters_.beats; }
void DirectBenchControl::OnDTUDataX(const QByteArray&, const QByteArray&) { ++counters_.dataWithBytes; }
