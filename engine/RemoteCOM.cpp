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
    std::lock_guard<std::recursive_mutex> guard(engine->Lock);
    if (engine->RemoteReplyLen(handle.RemoteID, handle.RemoteType) < 1)
        return false;
    QByteArray* stored = engine->FindDTU(handle.RemoteID)->ReplyOfType(handle.RemoteType);
    bytes = std::exchange(*stored, QByteArray());
    return true;
}
