// A DTU's reply on a remote channel (configuration, firmware download,
// extension commands): checked, stored for whoever waits on it, its
// extension report decoded into events, then reported to the host.
#include "engine/DataCenter.h"
#include "engine/EngineEvents.h"
#include "engine/ExpansionReport.h"
#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/TcpFraming.h"
#include "platform/net/TcpServer.h"

#include <functional>
#include <type_traits>

using quori::net::TcpConnection;

namespace {

constexpr int kSecondPortComId = 2;

const QString& UnknownDtuText()
{
    static const QString text = QStringLiteral("没有这个DTU!");
    return text;
}
const QString& NotLoggedInText()
{
    static const QString text = QStringLiteral("收到未知的心跳包，DTU并未登陆，要求重新登陆!");
    return text;
}
const QString& MovedText()
{
    static const QString text = QStringLiteral("ip,port变化，要求重新登陆!");
    return text;
}

// Fires the decoded reports in order. Nothing here touches the channel: a
// host may remove the DTU from inside any of these events.
void FireReports(TDataCenter& engine, const QByteArray& id, const std::vector<ExpansionReport>& reports,
                 const QString& alarmTime)
{
    for (const ExpansionReport& report : reports) {
        // The sink is asked for anew each time: a host may change it.
        EngineEvents& events = engine.Events();
        std::visit(
            [&](const auto& r) {
                using R = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<R, IoStateReport>)
                    events.OnEXPIO(id, r.operMode, r.operMap, r.ioData);
                else if constexpr (std::is_same_v<R, DIAlarmReport>)
                    events.OnDIAlarm(id, r.channel, r.value, alarmTime);
                else if constexpr (std::is_same_v<R, SecondPortReport>)
                    events.OnEXPComData(id, kSecondPortComId, r.data);
                else if constexpr (std::is_same_v<R, ADValueReport>)
                    events.OnADValue(id, r.channel, r.intValue, r.voltage, r.current);
                else if constexpr (std::is_same_v<R, PowerDownReport>)
                    events.OnEXPDTUDown(id, r.status);
                else if constexpr (std::is_same_v<R, PortSwitchReport>)
                    events.OnEXPComCtr(id, r.status);
            },
            report);
    }
}

bool HasDIAlarm(const std::vector<ExpansionReport>& reports)
{
    for (const ExpansionReport& r : reports)
        if (std::holds_alternative<DIAlarmReport>(r))
            return true;
    return false;
}

// The checks of both transports; the link's part stores the reply for
// whoever waits on it, the host's decodes and reports it. `relogin` sends
// the re-login request where the DTU can be reached; `senderMatches`
// compares the sender with the DTU's recorded peer and `acceptSender`
// records what a good sender may change.
enum class ReplyVerdict : uint8_t { Unregistered, WrongPassword, NotLoggedIn, Moved, Accepted };

void HandleRemoteReply(TDataCenter& engine, QByteArrayView packet, LinkTransport transport, PacketTurn& turn,
                       const std::function<void(const QByteArray&)>& relogin,
                       const std::function<bool(const TDTUChannel&)>& senderMatches,
                       const std::function<void(TDTUChannel&)>& acceptSender)
{
    const PacketPart part = turn.part;
    const RemotePacketFields f = ParseRemotePacket(packet);
    TDTUChannel* c = engine.FindDTU(f.id);
    if (HasLinkPart(part)) {
        const ReplyVerdict v = !c                          ? ReplyVerdict::Unregistered
                               : !c->PasswordIs(f.password) ? ReplyVerdict::WrongPassword
                               : c->Status != csOnline      ? ReplyVerdict::NotLoggedIn
                               : !senderMatches(*c)         ? ReplyVerdict::Moved
                                                            : ReplyVerdict::Accepted;
        turn.verdict = uint8_t(v);
    }
    switch (ReplyVerdict(turn.verdict)) {
    case ReplyVerdict::Unregistered:
        if (HasHostPart(part))
            engine.Events().OnSysError(-1, UnknownDtuText(), f.id);
        return;
    case ReplyVerdict::WrongPassword: return;
    case ReplyVerdict::NotLoggedIn:
    case ReplyVerdict::Moved:
        if (HasLinkPart(part))
            relogin(BuildReloginRequest(f.id));
        if (HasHostPart(part))
            engine.Events().OnSysError(
                -1, ReplyVerdict(turn.verdict) == ReplyVerdict::NotLoggedIn ? NotLoggedInText() : MovedText(), f.id);
        return;
    case ReplyVerdict::Accepted:
        if (!c)
            return; // removed since; its events went with it
        break;
    }

    const int64_t now = engine.Now();
    if (HasLinkPart(part)) {
        acceptSender(*c);
        {
            // A dialog or download worker takes it from here.
            std::lock_guard<std::recursive_mutex> guard(engine.Lock);
            if (QByteArray* stored = c->ReplyOfType(f.type))
                *stored = f.payload;
        }
        c->LastUpdate = now;
    }
    if (!HasHostPart(part))
        return;

    const ExpansionDecoding decoded = DecodeExpansionReply(f.payload, transport, c->Version);
    const bool secondPortOverTcp =
        transport == LinkTransport::Tcp && !decoded.reports.empty() &&
        std::holds_alternative<SecondPortReport>(decoded.reports.front());
    if (secondPortOverTcp) {
        std::lock_guard<std::recursive_mutex> guard(engine.Lock);
        ++c->ReadCount;
        c->PendingData = decoded.reportedPayload;
    }

    // Every change to the channel is done: from here on only events, each
    // of which may call back into the engine.
    const QByteArray id = c->DTUID;
    const int type = f.type;
    if (type == rtConfig)
        engine.Events().OnCfgReturn(id, int(f.payload.size()));
    FireReports(engine, id, decoded.reports, HasDIAlarm(decoded.reports) ? FormatEngineTime(now) : QString());
    if (!decoded.reportReply)
        return;
    engine.Events().OnDTURemote(id, int(decoded.reportedPayload.size()), type);
    engine.Events().OnDTURemoteX(id, type, decoded.reportedPayload);
}

} // namespace

void TDataCenter::HandleTcpRemoteReply(TcpConnection& conn, QByteArrayView packet, PacketTurn& turn)
{
    HandleRemoteReply(
        *this, packet, LinkTransport::Tcp, turn, [&conn](const QByteArray& p) { conn.sendAll(FramePacket(p)); },
        [&conn](const TDTUChannel& c) {
            return conn.remoteAddress() == c.PeerAddr && conn.remotePort() == c.PeerPort;
        },
        [](TDTUChannel&) {});
}

void TDataCenter::HandleUdpRemoteReply(const QByteArray& packet, const QString& fromAddr, int fromPort,
                                       PacketTurn& turn)
{
    HandleRemoteReply(
        *this, packet, LinkTransport::Udp, turn,
        [this, &fromAddr, fromPort](const QByteArray& p) { SendUdpTo(fromAddr, fromPort, p); },
        [&fromAddr](const TDTUChannel& c) { return fromAddr == c.PeerAddr; },
        // Only the address is checked: the port may change under a NAT.
        [this, fromPort](TDTUChannel& c) { SetPeerPort(&c, fromPort); });
}
