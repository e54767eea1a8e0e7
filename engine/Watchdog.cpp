// Pings: the host's PingDTU and the link watchdog, which pings DTUs that
// went silent and closes the link of one that never answers. Loop thread.
#include "engine/DataCenter.h"
#include "engine/EngineEvents.h"
#include "platform/net/TcpServer.h"

#include <algorithm>

namespace {

// Seconds per attempt of a ping started by the watchdog.
constexpr int kWatchdogPingSeconds = 6;
// Attempts repeated before a ping is given up (4 attempts in all).
constexpr int kPingRepeats = 3;
// A DTU is silent after this many heartbeat intervals plus the grace time.
constexpr int64_t kSilentIntervals = 5;
constexpr int64_t kSilenceGraceSeconds = 30;

int64_t silenceLimitMs(const TDTUChannel& c)
{
    return (kSilentIntervals * c.HeartbeatInterval + kSilenceGraceSeconds) * 1000;
}

// Position of the first channel whose ID sorts after `id`.
size_t positionAfter(const std::vector<std::unique_ptr<TDTUChannel>>& list, const QByteArray& id)
{
    auto it = std::upper_bound(list.begin(), list.end(), id,
                               [](const QByteArray& key, const std::unique_ptr<TDTUChannel>& c) { return key < c->DTUID; });
    return size_t(it - list.begin());
}

} // namespace

int TDataCenter::StartPing(const QByteArray& id, int seconds)
{
    TDTUChannel* c = FindDTU(id);
    if (!c)
        return -3;
    c->PingRetries = 0;
    c->PingSeconds = seconds;
    return SendPing(c, seconds);
}

void TDataCenter::CheckLinks()
{
    if (!DtuList)
        return;
    const size_t count = DtuList->size();
    size_t visited = 0;
    size_t i = 0;
    try {
        while (visited < count && i < DtuList->size()) {
            ++visited;
            TDTUChannel* c = (*DtuList)[i].get();
            // A DTU whose connection is not read while its events wait for
            // the host (or for a pass) is not silent: what it sends is not
            // read yet.
            if (c->Status != csOnline || (c->Socket && c->Socket->readingHeld())) {
                ++i;
                continue;
            }
            const int64_t now = Now();
            if (now > c->LastUpdate + silenceLimitMs(*c) && !c->AutoPing) {
                c->AutoPing = true;
                StartPing(c->DTUID, kWatchdogPingSeconds);
            }
            if (c->PingTimeoutMs > 0 && now > c->PingDeadline) {
                if (c->PingRetries < kPingRepeats) {
                    ++c->PingRetries;
                    SendPing(c, c->PingSeconds);
                } else {
                    c->PingTimeoutMs = kPingIdle;
                    const QByteArray id = c->DTUID;
                    if (c->AutoPing)
                        CloseLink(id);
                    Events().OnPingResult(id, -1);
                    // The host may have added or removed DTUs in its
                    // handlers: go on after this one's place in the list.
                    i = positionAfter(*DtuList, id);
                    continue;
                }
            }
            ++i;
        }
    } catch (...) {
        // One DTU's failure ends this pass; the next tick starts over.
    }
}
