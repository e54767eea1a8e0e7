#include "engine/RemoteCOM.h"

#include "engine/DataCenter.h"

#include <mutex>
#include <utility>

void RemoteComWrite(TRemoteCOM& handle, const QByteArray& bytes)
{
    TDataCenter* engine = handle.RemoteEngine;
    if (!engine)
        return;
    // Held across the look-up and the send, so a firmware download worker
    // never meets a DTU list being changed by the loop thread.
    std::lock_guard<std::recursive_mutex> guard(engine->Lock);
    engine->SendRemote(handle.RemoteID, bytes, handle.RemoteType, int(bytes.size()));
}

bool RemoteComRead(TRemoteCOM& handle, QByteArray& bytes)
{
    TDataCenter* engine = handle.RemoteEngine;
    if (!engine)
        return false;
    // Measuring and taking under one hold: the reply is never taken half
    // written, nor overwritten between the two.
    // A DTU gone is no error of the host's: its last error stays its own.
    std::lock_guard<std::recursive_mutex> guard(engine->Lock);
    TDTUChannel* c = engine->FindDTU(handle.RemoteID);
    const QByteArray* stored = c ? c->StoredReplyOfType(handle.RemoteType) : nullptr;
    if (!stored || stored->isEmpty())
        return false;
    bytes = std::exchange(*c->ReplyOfType(handle.RemoteType), QByteArray());
    return true;
}
