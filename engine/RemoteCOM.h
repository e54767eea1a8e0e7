#pragma once
#include <QByteArray>
#include <cstdint>

class TDataCenter;

// Handle through which a dialog talks to one DTU over a remote channel:
// it sends frames of its remote type and takes the DTU's stored reply.
// The fields belong to the dialog that holds the handle; the two
// operations below may run in any thread (they take the engine Lock).
class TRemoteCOM {
public:
    QByteArray RemoteID;
    TDataCenter* RemoteEngine = nullptr;
    int32_t RemoteType = 16;
};

// Sends the bytes to the handle's DTU as one remote frame of the handle's
// type. Nothing goes out for a DTU that is offline or unregistered; the
// dialog learns of it only by getting no reply, so no value is returned.
void RemoteComWrite(TRemoteCOM& handle, const QByteArray& bytes);

// Takes the DTU's stored reply of the handle's type, emptying the store.
// False, `bytes` untouched, when nothing is stored; also for a DTU that is
// no longer registered (which is no error of the host's calls: the last
// error is left as it is).
bool RemoteComRead(TRemoteCOM& handle, QByteArray& bytes);
