/*
 * Takes a DTU's camera through one snapshot and reassembles the JPEG. Commands are wrapped by
 * BuildCameraFrame and sent as first-port data through the channel's data center. Each camera
 * reply must match the command for the current state, and mostly its CRC, before the next command
 * goes out. The sequence is snapshot, then second, then image info, then one request per packet
 * index. Packet bytes gather until a packet is complete, and its image bytes go to ImageBuffer.
 * When the last packet holds the end marker, the image is stored in the channel's extras and
 * OnJPGDataX fires.
 */
#include "engine/KPZCameraController.h"

#include "engine/DataCenter.h"
#include "engine/EngineEvents.h"

#include <array>

namespace {

// A packet before the last is complete once 3072 + 9 + 2 = 3083 bytes have gathered.
constexpr int32_t kPacketPayload = 3072;
// Around the image bytes of every packet as received.
constexpr qsizetype kPacketLead = 9;
constexpr qsizetype kPacketTrail = 2;
// The CRC skips the first two frame bytes.
constexpr qsizetype kCrcOffset = 2; // the CRC covers the frame from here
constexpr qsizetype kCrcLength = 2;
constexpr int kFirstPortData = 1; // SendChunked kind of 'Z' data

enum State : int32_t {
    stIdle = 0,
    stSnapshotAsked = 1,
    stSecondSent = 2,
    stInfoAsked = 3,
    stReceiving = 4,
};

// Image information: image size at 7..10, packet count at 11..12.
constexpr qsizetype kImageSizeOffset = 7;
constexpr qsizetype kPacketCountOffset = 11;
constexpr qsizetype kImageInfoMinLength = kPacketCountOffset + 2;

const QByteArray kFrameStart("\x90\xEB\x01", 3);
const QByteArray kImageEnd("\xFF\xD9", 2);

// Table for a byte-at-a-time CRC-16. Each entry is its index shifted into the high byte, then put
// through 8 left shifts that feed back 0x1021 when the top bit was set.
constexpr std::array<uint16_t, 256> makeCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
        table[size_t(i)] = crc;
    }
    return table;
}
constexpr auto kCrcTable = makeCrcTable();

// Keeps only the low 16 bits, low byte first: 0x1234 becomes 34 12.
QByteArray lowFirst16(uint32_t value)
{
    QByteArray bytes;
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
    return bytes;
}

// Assembles `width` bytes low first. The caller must ensure they exist, as stInfoAsked does by
// checking kImageInfoMinLength first.
uint32_t readLowFirst(const QByteArray& bytes, qsizetype offset, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes.at(offset + i));
    return value;
}

bool startsWithCommand(const QByteArray& payload, uint8_t command)
{
    return payload.startsWith(kFrameStart + char(command));
}

// The CRC over offset 2 up to the third-last byte equals the last two.
bool crcValid(const QByteArray& payload)
{
    // Fewer than 4 bytes cannot hold both the covered bytes and the CRC.
    if (payload.size() < kCrcOffset + kCrcLength)
        return false;
    const QByteArrayView covered(payload.constData() + kCrcOffset, payload.size() - kCrcOffset - kCrcLength);
    return CalcXmodemCrc(covered) == payload.right(kCrcLength);
}

// A packet's image bytes: all but its first 9 and last 2.
QByteArray packetImageBytes(const QByteArray& packet)
{
    // A packet of 11 bytes or fewer contributes nothing.
    const qsizetype n = packet.size() - kPacketLead - kPacketTrail;
    return n > 0 ? packet.mid(kPacketLead, n) : QByteArray();
}

} // namespace

QByteArray CalcXmodemCrc(QByteArrayView bytes)
{
    uint16_t crc = 0;
    for (char c : bytes)
        crc = uint16_t((crc << 8) ^ kCrcTable[((crc >> 8) ^ uint8_t(c)) & 0xFF]);
    return lowFirst16(crc);
}

QByteArray BuildCameraFrame(uint8_t command, QByteArrayView data)
{
    QByteArray frame = kFrameStart;
    frame.append(char(command));
    // The length field counts only `data`, in two bytes low first.
    frame.append(lowFirst16(uint32_t(data.size())));
    frame.append(data);
    // With 2 bytes of data the frame is 8 bytes; the CRC covers the last 6 of them, and the frame
    // ends at 10 bytes.
    frame.append(CalcXmodemCrc(QByteArrayView(frame).sliced(kCrcOffset)));
    return frame;
}

void TKPZCameraController::sendCommand(uint8_t command, QByteArrayView data)
{
    // The first Owner is the channel, and the channel's Owner is the data center that sends.
    Owner->Owner->SendChunked(Owner, kFirstPortData, BuildCameraFrame(command, data));
}

void TKPZCameraController::requestPacket()
{
    sendCommand(ccPacket, lowFirst16(uint32_t(PacketIndex)));
}

void TKPZCameraController::StartSnapshot()
{
    // Resets the packet state, so a transfer in progress starts over.
    PacketSize = kPacketPayload;
    CameraState = stSnapshotAsked;
    PacketIndex = 0;
    sendCommand(ccSnapshot, QByteArray("\x00\x0C", 2));
}

bool TKPZCameraController::HandleCameraReply(const QByteArray& payload)
{
    switch (CameraState) {
    case stSnapshotAsked:
        // A reply that does not match leaves the state unchanged and returns false.
        if (!startsWithCommand(payload, ccSnapshot) || !crcValid(payload))
            return false;
        CameraState = stSecondSent;
        sendCommand(ccSecond, QByteArray("\x05\x00", 2));
        return true;
    case stSecondSent:
        // This reply's CRC is not checked.
        if (!startsWithCommand(payload, ccSecond))
            return false;
        CameraState = stInfoAsked;
        sendCommand(ccImageInfo, QByteArray("\x03\x01", 2));
        return true;
    case stInfoAsked:
        // Too short to hold the packet count: not the image information.
        if (!payload.startsWith(kFrameStart + char(ccImageInfo) + char(0x07)) || payload.size() < kImageInfoMinLength
            || !crcValid(payload))
            return false;
        // The image size is 4 bytes at offset 7, and the packet count 2 bytes at offset 11, both
        // low first.
        ImageSize = int32_t(readLowFirst(payload, kImageSizeOffset, 4));
        PacketCount = int32_t(readLowFirst(payload, kPacketCountOffset, 2));
        CameraState = stReceiving;
        PacketIndex = 0;
        PacketBuffer.clear();
        ImageBuffer.clear();
        requestPacket();
        return true;
    case stReceiving: return takePacketBytes(payload);
    default: return false;
    }
}

bool TKPZCameraController::takePacketBytes(const QByteArray& payload)
{
    PacketBuffer.append(payload);
    // Payloads append until the packet is full, since one packet may come in several replies. With
    // PacketCount 3, indexes 0 and 1 complete by size and index 2 by the end marker.
    if (PacketIndex < PacketCount - 1) {
        if (PacketBuffer.size() < PacketSize + kPacketLead + kPacketTrail)
            return true;
        ImageBuffer.append(packetImageBytes(PacketBuffer));
        ++PacketIndex;
        PacketBuffer.clear();
        requestPacket();
        return true;
    }
    // The last packet is complete once the image's end marker is in it.
    if (!PacketBuffer.contains(kImageEnd))
        return true;
    ImageBuffer.append(packetImageBytes(PacketBuffer));
    // The controller goes idle before storing, so another snapshot can start.
    CameraState = stIdle;
    TDTUChannel* channel = Owner;
    TDTUChannelExtras& x = channel->Extras();
    x.JpegBuffer = ImageBuffer;
    // The marker found in the packet may lie in the 9 lead or 2 trail bytes, which are cut off. In
    // that case the image is stored but no event fires.
    x.JpegHasEnd = ImageBuffer.contains(kImageEnd);
    if (!x.JpegHasEnd)
        return true;
    // Copies: the host may remove the DTU, and this controller with it.
    const QByteArray id = channel->DTUID;
    const QByteArray image = ImageBuffer;
    channel->Owner->Events().OnJPGDataX(id, image);
    return true;
}

void TDataCenter::GetPic(const QByteArray& id)
{
    // An unknown id does nothing.
    if (TDTUChannel* c = FindDTU(id))
        c->CameraController().StartSnapshot();
}
