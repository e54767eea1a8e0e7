#pragma once
#include <QByteArray>
#include <cstdint>

class TDTUChannel;

// Fetches a JPEG snapshot from a serial camera behind a DTU's first port,
// packet by packet, through the DTU's ordinary data.
class TKPZCameraController {
public:
    explicit TKPZCameraController(TDTUChannel* owner) : Owner(owner) {}

    // Back to idle: nothing requested, buffers dropped.
    void Reset()
    {
        CameraState = 0;
        PacketIndex = 0;
        PacketCount = 0;
        PacketBuffer.clear();
        ImageBuffer.clear();
    }

    TDTUChannel* Owner;
    int32_t ImageSize = 0;
    int32_t PacketSize = 3072;
    int32_t CameraState = 0;
    int32_t PacketIndex = 0;
    int32_t PacketCount = 0;
    QByteArray PacketBuffer;
    QByteArray ImageBuffer;
};
