#pragma once
#include <QByteArray>
#include <cstdint>

class TDataCenter;

// Handle through which a dialog talks to one DTU over a remote channel:
// it sends frames of its remote type and takes the DTU's stored reply.
class TRemoteCOM {
public:
    QByteArray RemoteID;
    TDataCenter* RemoteEngine = nullptr;
    int32_t RemoteType = 16;
};
