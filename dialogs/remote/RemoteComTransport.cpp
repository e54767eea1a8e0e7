/*
 * Sends and reads configuration frames for one DTU by building a fresh TRemoteCOM handle on each
 * call, from the chosen id and the shared handle's engine.
 */
#include "dialogs/remote/RemoteComTransport.h"

#include "engine/RemoteCOM.h"
#include "engine/protocol/LinkProtocol.h"

namespace {

TRemoteCOM HandleFor(const TRemoteCOM& shared, const QByteArray& id)
{
    // A new handle on each call, so the shared handle's own id and type are never changed here.
    TRemoteCOM handle;
    handle.RemoteID = id;
    handle.RemoteEngine = shared.RemoteEngine;
    handle.RemoteType = rtConfig;
    return handle;
}

} // namespace

bool RemoteComTransport::setTarget(const QByteArray& id)
{
    // Returns true only when the id differs, so reopening for the same DTU is not reported as a
    // new target.
    const bool changed = id != target_;
    target_ = id;
    return changed;
}

void RemoteComTransport::write(const QByteArray& request)
{
    // target() prefers the id fixed by beginOperation, so retargeting mid-operation does not split
    // one operation's requests and reads across two DTUs.
    TRemoteCOM handle = HandleFor(shared_, target());
    RemoteComWrite(handle, request);
}

bool RemoteComTransport::read(QByteArray& bytes)
{
    TRemoteCOM handle = HandleFor(shared_, target());
    return RemoteComRead(handle, bytes);
}
