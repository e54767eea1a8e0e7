#pragma once
#include "dialogs/framework/SourceReader.h"

#include <functional>
#include <optional>

class WaitClock;

// Polling rhythm of a reply wait: up to the time-out in steps of
// FirstPollMs until the first bytes, then steps of CollectPollMs until more
// than IdleLimit polls in a row bring nothing (41 empty polls, about 410 ms
// after the last bytes).
namespace ReplyWaitTiming {
inline constexpr int FirstPollMs = 100;
inline constexpr int CollectPollMs = 10;
inline constexpr int IdleLimit = 40;
// The longest the second phase collects: a device that never falls silent
// ends the wait with what came until then, and a wait holds its dialog's
// request gate no longer. Any reply a configuration or download request
// gets has come well within it.
inline constexpr int CollectLimitMs = 20000;
} // namespace ReplyWaitTiming

struct ReplyWaitGuards {
    // The dialog's closing flag: looked at before each read of the first
    // phase only; set, the wait ends at once with nothing.
    std::function<bool()> closing;
    // True once the dialog (and with it the transport) was destroyed while
    // the loop ran: the wait then stops at once and touches nothing more.
    std::function<bool()> gone;
    // The longest the second phase collects, in ms on the wait's clock
    // (WaitClock::nowMs) from the first bytes, however much the device
    // still sends; what came until then is the reply. A device that never
    // falls silent would otherwise hold the wait, and its dialog's request
    // gate, for ever.
    int collectLimitMs = ReplyWaitTiming::CollectLimitMs;
    // A time on the clock after which the second phase collects no more,
    // where it comes before collectLimitMs (a limit on several waits).
    std::optional<qint64> collectUntilMs;
    // Where given, the ms the second phase took are added here.
    qint64* collectedMs = nullptr;
};

// Collects the device's reply to the request just written: reads at most
// timeoutMs / 100 times (not at all below 100 ms) until the first bytes
// come, then goes on reading every 10 ms and appends what comes until 41
// reads in a row bring nothing (or the clock reaches the guards'
// collection limit, which marks the reply cut). Pieces read one after the
// other within that rhythm are joined in order. Returns the reply, empty
// when nothing came. The caller logs it, masked as one line. GUI thread.
IncomingBytes CollectReply(IncomingReader& reader, WaitClock& clock, int timeoutMs,
                           const ReplyWaitGuards& guards = {});
