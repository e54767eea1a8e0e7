#include "dialogs/framework/ReplyWait.h"

#include "dialogs/framework/ParamTransport.h"
#include "dialogs/framework/WaitClock.h"

namespace {

bool Set(const std::function<bool()>& flag)
{
    return flag && flag();
}

bool ReadSome(ParamTransport& transport, QByteArray& bytes)
{
    bytes.clear();
    return transport.read(bytes) && !bytes.isEmpty();
}

} // namespace

QByteArray CollectReply(ParamTransport& transport, WaitClock& clock, int timeoutMs, const ReplyWaitGuards& guards)
{
    using namespace ReplyWaitTiming;
    QByteArray reply;
    bool got = false;
    const int polls = timeoutMs > 0 ? timeoutMs / FirstPollMs : 0;
    for (int i = 0; i < polls; ++i) {
        if (Set(guards.closing))
            return {};
        if (ReadSome(transport, reply)) {
            got = true;
            break;
        }
        clock.sleepThenPump(FirstPollMs);
        if (Set(guards.gone))
            return {};
    }
    if (!got)
        return {};

    QByteArray more;
    for (int idle = 0;;) {
        if (guards.collectUntilMs && clock.nowMs() >= *guards.collectUntilMs)
            break;
        clock.sleepThenPump(CollectPollMs);
        if (Set(guards.gone))
            return {};
        if (ReadSome(transport, more)) {
            reply += more;
            idle = 0;
        } else if (++idle > IdleLimit) {
            break;
        }
    }
    return reply;
}
