#include "FuzzHost.h"

#include "FuzzWorld.h"
#include "engine/DataCenter.h"

namespace quorifuzz {

namespace {
// Enough for every interesting nesting, few enough that a host action that
// triggers its own event again cannot run away.
constexpr int kMaxActionsPerInput = 64;
constexpr int kMaxDepth = 4;
}

void FuzzHost::setMode(uint8_t mode)
{
    action_ = HostAction(mode & 7);
    trigger_ = mode >> 3;
    if (trigger_ > heUserClick)
        trigger_ = 0;
}

void FuzzHost::note(int event, const QByteArray& id)
{
    records.append({event, id});
    if (action_ == HostAction::None || id.isEmpty())
        return;
    if (trigger_ != 0 && trigger_ != event)
        return;
    act(id);
}

void FuzzHost::firstDataEvent(int event, const QByteArray& id, int len)
{
    // A host that reads inside the first data event gets this packet.
    if (engine->PendingDataLen(id) != len)
        Fail("the first data event does not announce the pending packet");
    note(event, id);
}

void FuzzHost::OnDTUData(const QByteArray& id, int len) { firstDataEvent(heData, id, len); }
void FuzzHost::OnDTUData2(const QByteArray& id, int len) { firstDataEvent(heData2, id, len); }
void FuzzHost::OnDTUData3(const QByteArray& id, int len) { firstDataEvent(heData3, id, len); }

void FuzzHost::act(const QByteArray& id)
{
    if (depth_ >= kMaxDepth || actions_ >= kMaxActionsPerInput)
        return;
    ++actions_;
    ++depth_;
    const QByteArray key = id; // the event's own argument may go with the DTU
    QByteArray out;
    switch (action_) {
    case HostAction::None: break;
    case HostAction::ReadData: engine->TakePendingData(key, 4096, out); break;
    case HostAction::CloseLink: engine->CloseLink(key); break;
    case HostAction::Remove: engine->RemoveDTU(key); break;
    case HostAction::SendData:
        // Over TCP only: over UDP the engine paces its chunks with a sleep,
        // which would only slow the fuzzer down.
        if (const TDTUChannel* c = engine->FindDTU(key); c && c->Protocol == cpTcp)
            engine->SendToDTU(key, QByteArray("host reply"), 10);
        break;
    case HostAction::SendRemote: engine->SendRemote(key, QByteArray("\x04\x00", 2), 0x20, 2); break;
    case HostAction::Ping: engine->StartPing(key, 5); break;
    case HostAction::RemoveAndAdd:
        engine->RemoveDTU(key);
        engine->RegisterDTU(key, QByteArray("pw0000"));
        break;
    }
    --depth_;
}

} // namespace quorifuzz
