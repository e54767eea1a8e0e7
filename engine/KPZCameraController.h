#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

class TDTUChannel;

// Camera frames, carried as first-port data:
// [90 EB 01][command][data length n, low byte first][n data bytes]
// [CRC-16/XMODEM of the bytes from offset 2 through the data, low byte first].
enum CameraCommand : uint8_t {
    ccImageInfo = 0x30,
    ccPacket = 0x31,
    ccSnapshot = 0x32,
    ccSecond = 0x34,
};

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final
// XOR) of the bytes: two bytes, low byte first.
QByteArray CalcXmodemCrc(QByteArrayView bytes);
QByteArray BuildCameraFrame(uint8_t command, QByteArrayView data);

// Fetches a JPEG snapshot from a serial camera behind a DTU's first port,
// packet by packet, through the DTU's ordinary data. One per channel,
// owned by it. Loop thread.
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

    // Asks the camera for a snapshot (state 1). The command is dropped when
    // the DTU is not online; the state is set all the same.
    void StartSnapshot();

    // One first-port payload of the DTU while the controller is not idle.
    // Returns whether the exchange took it: false when the controller is
    // idle or the payload is not the reply its state waits for. A complete
    // image fires OnJPGDataX as the last thing the call does.
    bool HandleCameraReply(const QByteArray& payload);

    TDTUChannel* Owner;
    int32_t ImageSize = 0;
    int32_t PacketSize = 3072;
    int32_t CameraState = 0;
    int32_t PacketIndex = 0;
    int32_t PacketCount = 0;
    QByteArray PacketBuffer;
    QByteArray ImageBuffer;

private:
    void sendCommand(uint8_t command, QByteArrayView data);
    void requestPacket();
    bool takePacketBytes(const QByteArray& payload);
};
