/*
 * Waits for a reply in two phases on a WaitClock. Coarse polls run until the first bytes come,
 * then fine polls append pieces until the device falls silent or the collection limit passes.
 */
#include "dialogs/framework/ReplyWait.h"

#include "dialogs/framework/WaitClock.h"

#include <algorithm>

namespace {

// An unset guard counts as false.
bool Set(const std::function<bool()>& flag)
{
    return flag && flag();
}

bool ReadSome(IncomingReader& reader, IncomingBytes& piece)
{
    // The piece is cleared first, so a failed read leaves nothing stale behind, and an empty piece
    // does not count as bytes.
    piece = {};
    return reader.read(piece) && !piece.isEmpty();
}

} // namespace

IncomingBytes CollectReply(IncomingReader& reader, WaitClock& clock, int timeoutMs, const ReplyWaitGuards& guards)
{
    using namespace ReplyWaitTiming;
    IncomingBytes reply;
    bool got = false;
    // For example, timeoutMs 250 gives 2 polls, and anything below 100 gives none, so nothing is
    // read.
    const int polls = timeoutMs > 0 ? timeoutMs / FirstPollMs : 0;
    for (int i = 0; i < polls; ++i) {
        if (Set(guards.closing))
            return {};
        if (ReadSome(reader, reply)) {
            got = true;
            break;
        }
        clock.sleepThenPump(FirstPollMs);
        if (Set(guards.gone))
            return {};
    }
    if (!got)
        return {};

    IncomingBytes more;
    // The limit counts from the moment the first bytes were taken, not from when the request was
    // sent.
    const qint64 phaseEnd = clock.nowMs() + guards.collectLimitMs;
    const qint64 until = guards.collectUntilMs ? std::min(phaseEnd, *guards.collectUntilMs) : phaseEnd;
    for (int idle = 0;;) {
        if (clock.nowMs() >= until) {
            // The device may not be done: what came is a reply cut short.
            reply.cut = true;
            break;
        }
        const qint64 before = clock.nowMs();
        clock.sleepThenPump(CollectPollMs);
        // The time actually slept is measured, not the nominal 10 ms.
        if (guards.collectedMs)
            *guards.collectedMs += clock.nowMs() - before;
        if (Set(guards.gone))
            return {};
        if (ReadSome(reader, more)) {
            reply.append(more);
            idle = 0;
        } else if (++idle > IdleLimit) {
            break;
        }
    }
    return reply;
}
