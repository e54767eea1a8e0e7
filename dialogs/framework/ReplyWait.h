#pragma once
#include <QByteArray>
#include <functional>
#include <optional>

class ParamTransport;
class WaitClock;

// Polling rhythm of a reply wait: up to the time-out in steps of
// FirstPollMs until the first bytes, then steps of CollectPollMs until more
// than IdleLimit polls in a row bring nothing (41 empty polls, about 410 ms
// after the last bytes).
namespace ReplyWaitTiming {
inline constexpr int FirstPollMs = 100;
inline constexpr int CollectPollMs = 10;
inline constexpr int IdleLimit = 40;
} // namespace ReplyWaitTiming

struct ReplyWaitGuards {
    // The dialog's closing flag: looked at before each read of the first
    // phase only; set, the wait ends at once with nothing.
    std::function<bool()> closing;
    // True once the dialog (and with it the transport) was destroyed while
    // the loop ran: the wait then stops at once and touches nothing more.
    std::function<bool()> gone;
    // The time on the wait's clock (WaitClock::nowMs) after which the
    // second phase collects no more, however much the device still sends;
    // what came until then is the reply. A device that never falls silent
    // would otherwise hold the wait for ever. Unset: no limit.
    std::optional<qint64> collectUntilMs;
};

// Collects the device's reply to the request just written: reads the
// transport at most timeoutMs / 100 times (not at all below 100 ms) until
// the first bytes come, then goes on reading every 10 ms and appends what
// comes until 41 reads in a row bring nothing (or the clock reaches the
// guards' collection limit). Parts stored one after the
// other within that rhythm are joined in order. Returns the reply, empty
// when nothing came. The caller logs it. GUI thread.
QByteArray CollectReply(ParamTransport& transport, WaitClock& clock, int timeoutMs,
                        const ReplyWaitGuards& guards = {});
