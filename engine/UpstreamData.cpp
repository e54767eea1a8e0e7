// A DTU's serial data on its way to the host: attribution of the packet to
// a logged-in DTU, the one pending packet, repeats of sequenced packets,
// the camera and in-band JPEG images of TCP data, and the host's events.
#include "engine/DataCenter.h"
#include "engine/EngineEvents.h"
#include "engine/KPZCameraController.h"
#include "engine/protocol/ByteFields.h"
#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/TcpFraming.h"
#include "platform/net/TcpServer.h"

#include <algorithm>

using quori::net::TcpConnection;

namespace {

// [FF FF FF FF]['S'][frame 16][chunk]
const QByteArray kJpegChunkMark("\xFF\xFF\xFF\xFF" "S", 5);
constexpr qsizetype kJpegFrameOffset = 5;
constexpr qsizetype kJpegChunkOffset = 7;
const QByteArray kJpegStart("\xFF\xD8", 2);
const QByteArray kJpegEnd("\xFF\xD9", 2);
// The most an image being assembled may hold: a few times the largest
// JPEG a serial camera sends (some 300 KB at its highest resolution).
// Chunks that never start an image cannot grow it further: the next one
// that would goes into an emptied buffer.
constexpr qsizetype kMaxInBandImage = 1024 * 1024;

// Appends a chunk to the image being assembled; true when the image holds
// the end marker. Only the new bytes (and the one before them, for a
// marker cut between chunks) are searched.
bool AppendImageChunk(TDTUChannel* c, const QByteArray& chunk)
{
    TDTUChannelExtras& x = c->Extras();
    if (chunk.startsWith(kJpegStart) || x.JpegBuffer.size() + chunk.size() > kMaxInBandImage) {
        x.JpegBuffer.clear();
        x.JpegHasEnd = false;
    }
    const qsizetype from = std::max<qsizetype>(x.JpegBuffer.size() - 1, 0);
    x.JpegBuffer.append(chunk);
    if (!x.JpegHasEnd)
        x.JpegHasEnd = x.JpegBuffer.indexOf(kJpegEnd, from) >= 0;
    return x.JpegHasEnd;
}

void FireFirstEvent(EngineEvents& events, quint8 type, const QByteArray& id, int length)
{
    switch (type) {
    case ptData2: events.OnDTUData2(id, length); break;
    case ptData3: events.OnDTUData3(id, length); break;
    default: events.OnDTUData(id, length); break;
    }
}

void FireSecondEvent(EngineEvents& events, quint8 type, const QByteArray& id, const QByteArray& payload)
{
    switch (type) {
    case ptData2: events.OnDTUDataX2(id, payload); break;
    case ptData3: events.OnDTUDataX3(id, payload); break;
    default: events.OnDTUDataX(id, payload); break;
    }
}

// A payload cut off inside the frame number holds no chunk: plain data.
bool IsJpegChunk(const QByteArray& payload)
{
    return payload.size() >= kJpegChunkOffset && payload.startsWith(kJpegChunkMark);
}

// Whether the packet is new by its sequence number; 0 restarts the count.
bool AcceptSequence(TDTUChannel* c, std::optional<quint32> sequence)
{
    if (!sequence)
        return true;
    if (*sequence != 0 && *sequence <= c->LastSeq)
        return false;
    c->LastSeq = *sequence;
    return true;
}

// The host's part of the steps both transports share once the packet is
// attributed to `c` and its payload is not empty (the link's part is the
// time of the last sign of life). The host may call back into the engine
// from every event, even remove the DTU, so the channel is looked up again
// after each one.
void DeliverData(TDataCenter& engine, TDTUChannel* c, const DataFields& f, bool overTcp)
{
    const QByteArray id = c->DTUID;
    {
        std::lock_guard<std::recursive_mutex> guard(engine.Lock);
        ++c->ReadCount;
        c->PendingData = f.payload;
    }
    engine.RelayToVirtualCom(c, f.payload);

    if (f.type == ptSeqData && !AcceptSequence(c, f.sequence))
        return;

    const int length = int(f.payload.size());
    FireFirstEvent(engine.Events(), f.type, id, length);
    c = engine.FindDTU(id);
    if (!c)
        return;

    if (TKPZCameraController* camera = c->CameraIfAny(); overTcp && f.type == ptData && camera && camera->CameraState != 0) {
        camera->HandleCameraReply(f.payload);
        c = engine.FindDTU(id);
        if (!c)
            return;
    }

    if (overTcp && f.type == ptData2 && IsJpegChunk(f.payload)) {
        const quint16 frame = *ReadU16BE(f.payload, kJpegFrameOffset);
        TDTUChannelExtras& x = c->Extras();
        if (frame != 0 && frame <= x.JpegFrame)
            return; // a stale chunk
        x.JpegFrame = frame;
        if (AppendImageChunk(c, f.payload.mid(kJpegChunkOffset))) {
            const QByteArray image = x.JpegBuffer;
            engine.Events().OnJPGDataX(id, image);
            if (!engine.FindDTU(id))
                return;
        }
    }

    FireSecondEvent(engine.Events(), f.type, id, f.payload);
}

} // namespace

namespace {
enum class TcpDataVerdict : uint8_t { Unbound, LoggedOut, Empty, Accepted };
enum class UdpDataVerdict : uint8_t { Unregistered, NotLoggedIn, Accepted };
} // namespace

void TDataCenter::HandleTcpData(TcpConnection& conn, QByteArrayView packet, PacketTurn& turn)
{
    const PacketPart part = turn.part;
    const DataFields f = ParseTcpData(packet);
    // The DTU the connection was bound to when the packet was read, even if
    // its host's part comes after a relogin on another connection.
    TDTUChannel* c = turn.dtu;
    if (HasLinkPart(part)) {
        c = static_cast<TDTUChannel*>(conn.userData);
        const TcpDataVerdict v = !c                     ? TcpDataVerdict::Unbound
                                 : c->Status == csOffline ? TcpDataVerdict::LoggedOut
                                 : f.payload.isEmpty()    ? TcpDataVerdict::Empty
                                                          : TcpDataVerdict::Accepted;
        turn.verdict = uint8_t(v);
    }
    switch (TcpDataVerdict(turn.verdict)) {
    case TcpDataVerdict::Unbound:
        if (HasLinkPart(part))
            conn.sendAll(FramePacket(BuildAnonymousReloginRequest()));
        if (HasHostPart(part))
            Events().OnSysError(-1, QStringLiteral("收到未知的TCP数据包,没有这个dtu,已要求重新登录"), QByteArray());
        return;
    case TcpDataVerdict::LoggedOut:
        if (HasHostPart(part))
            Events().OnSysError(-1, QStringLiteral("tcp data packet,DTU未登陆"), QByteArray());
        return;
    case TcpDataVerdict::Empty:
        if (HasHostPart(part) && c)
            Events().OnSysError(-1, QStringLiteral("收到空数据包"), c->DTUID);
        return;
    case TcpDataVerdict::Accepted:
        if (HasLinkPart(part))
            c->LastUpdate = Now();
        if (HasHostPart(part) && c)
            DeliverData(*this, c, f, true);
        return;
    }
}

void TDataCenter::HandleUdpData(const QByteArray& packet, const QString& fromAddr, int fromPort, PacketTurn& turn)
{
    const PacketPart part = turn.part;
    const DataFields f = ParseUdpData(packet);
    TDTUChannel* c = FindDTU(f.id);
    if (HasLinkPart(part)) {
        const UdpDataVerdict v = !c ? UdpDataVerdict::Unregistered
                                 : c->Status != csOnline || fromAddr != c->PeerAddr ? UdpDataVerdict::NotLoggedIn
                                                                                     : UdpDataVerdict::Accepted;
        turn.verdict = uint8_t(v);
    }
    switch (UdpDataVerdict(turn.verdict)) {
    case UdpDataVerdict::Unregistered:
        if (HasLinkPart(part))
            SendUdpTo(fromAddr, fromPort, BuildAnonymousReloginRequest());
        if (HasHostPart(part))
            Events().OnSysError(-1, QStringLiteral("收到未知的UDP数据包,没有这个DTU,已要求重新登录"), QByteArray());
        return;
    case UdpDataVerdict::NotLoggedIn:
        if (HasLinkPart(part))
            SendUdpTo(fromAddr, fromPort, BuildAnonymousReloginRequest());
        if (HasHostPart(part))
            Events().OnSysError(-1, QString::fromLatin1(f.id) + QStringLiteral("尚未登录,已要求重新登录"), QByteArray());
        return;
    case UdpDataVerdict::Accepted:
        if (HasLinkPart(part)) {
            SetPeerPort(c, fromPort);
            if (!f.payload.isEmpty())
                c->LastUpdate = Now();
        }
        if (HasHostPart(part) && c && !f.payload.isEmpty())
            DeliverData(*this, c, f, false);
        return;
    }
}
