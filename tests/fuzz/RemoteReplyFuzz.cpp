// Remote replies and their extension reports: the pure decoder on the bare
// payload (nothing may be read past its end), then the same payload as a
// reply of a logged-in DTU, whose events must be what the decoder says.
// Input: [host byte][flags][version length][version][payload]; flags bit 0
// UDP, bits 1-2 the remote type.
#include "FuzzWorld.h"

#include "engine/DataCenter.h"
#include "engine/ExpansionReport.h"
#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/LoginPacket.h"
#include "engine/protocol/TcpFraming.h"

#include <cmath>
#include <type_traits>

using namespace quorifuzz;

namespace {

// Two flag bits index four entries, and the expansion type fills two of them, so half of all flag
// values pick it; flags 0x06 gives (0x06 >> 1) & 3 = 3, an expansion reply.
constexpr quint8 kTypes[] = {ptRemoteConfig, ptRemoteUpgrade, ptRemoteExpansion, ptRemoteExpansion};
// The largest remote payload one TCP packet can carry after the payload offset; TCP payloads are
// cut to it before the reply is built.
constexpr qsizetype kLargestTcpPayload = MaxTcpPacketLength - LinkLayout::RemotePayloadOffset;

// What the decoder promises whatever the payload.
void checkDecoding(QByteArrayView payload, const ExpansionDecoding& d)
{
    // A payload of n bytes may give at most n reports, so an empty payload gives none.
    if (qsizetype(d.reports.size()) > payload.size())
        Fail("the decoder reports more than the payload holds");
    // A leading ecSecondPort byte is dropped from the reported payload, so {ecSecondPort, 0x41}
    // must report just 0x41; any other payload, empty included, must report itself.
    const bool secondPort = !payload.isEmpty() && quint8(payload[0]) == ecSecondPort;
    if (d.reportedPayload != (secondPort ? payload.sliced(1) : payload))
        Fail("the decoder reports another payload");
    // Starting at 0 means the first analogue channel must be at least 1, and each later one
    // strictly larger, so a repeated channel fails.
    int lastChannel = 0;
    for (const ExpansionReport& r : d.reports) {
        if (const auto* ad = std::get_if<ADValueReport>(&r)) {
            if (ad->channel <= lastChannel || !std::isfinite(ad->voltage) || !std::isfinite(ad->current))
                Fail("analogue values out of order or not finite");
            lastChannel = ad->channel;
        }
        if (const auto* io = std::get_if<IoStateReport>(&r))
            if (io->operMode < 0 || io->operMode > 2 || io->operMap < 0 || io->operMap > 0xFFFF)
                Fail("an I/O report out of range");
    }
}

// Maps each report alternative to the host event its reply should fire; any alternative not named
// here expects heComCtr.
int eventOf(const ExpansionReport& r)
{
    return std::visit(
        [](const auto& x) {
            using R = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<R, IoStateReport>)
                return int(heExpIo);
            else if constexpr (std::is_same_v<R, DIAlarmReport>)
                return int(heDiAlarm);
            else if constexpr (std::is_same_v<R, SecondPortReport>)
                return int(heComData);
            else if constexpr (std::is_same_v<R, ADValueReport>)
                return int(heAdValue);
            else if constexpr (std::is_same_v<R, PowerDownReport>)
                return int(heDtuDown);
            else
                return int(heComCtr);
        },
        r);
}

// Only these events enter the comparison, so the login's own events and other records are ignored.
bool isReplyEvent(int e)
{
    switch (e) {
    case heCfgReturn: case heExpIo: case heDiAlarm: case heComData: case heAdValue:
    case heDtuDown: case heComCtr: case heRemote: case heRemoteX: return true;
    default: return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitFuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptReader in(data, size);
    const uint8_t hostMode = in.byte();
    const uint8_t flags = in.byte();
    QByteArray version;
    // The length byte is taken modulo VersionLength + 1, so versions run from empty to
    // VersionLength bytes, and stop early when the input runs out.
    for (int n = in.byte() % (LoginLayout::VersionLength + 1); n > 0 && !in.atEnd(); --n)
        version.append(char(in.byte()));
    // Three header bytes plus the version, capped at size: an input shorter than its header leaves
    // an empty payload.
    const size_t used = std::min(size, size_t(3) + size_t(version.size()));
    // A view on the fuzzer's own buffer, which ends exactly where the input does.
    const QByteArrayView payloadView(reinterpret_cast<const char*>(data + used), qsizetype(size - used));
    const LinkTransport transport = flags & 1 ? LinkTransport::Udp : LinkTransport::Tcp;
    const quint8 type = kTypes[(flags >> 1) & 3];

    // The decoder gets a view on the fuzzer's buffer, not a copy, so any read past the payload
    // goes past the input itself.
    checkDecoding(payloadView, DecodeExpansionReply(payloadView, transport, version));

    FuzzWorld& world = FuzzWorld::get();
    world.begin(0);
    const FleetDtu& dtu = Fleet()[transport == LinkTransport::Tcp ? 1 : 3];
    FleetDtu relogin = dtu;
    relogin.version = version;
    // The DTU logs in again with the fuzzed version; over UDP only the login bytes before the
    // extra info are sent.
    QByteArray login = FleetLogin(relogin);
    if (transport == LinkTransport::Tcp)
        world.tcpRead(dtu.slot, FramePacket(login));
    else
        world.udpDatagram(0, login.left(LoginLayout::ExtraInfoOffset));
    // The loop must turn so the login is handled before the stored version is read back.
    world.turnLoop();
    // The engine's stored version is what decodes the reply below, since it may differ from the
    // fuzzed one.
    const QByteArray storedVersion = world.engine().FindDTU(dtu.id)->Version;

    const QByteArray payload =
        transport == LinkTransport::Tcp ? payloadView.first(std::min(payloadView.size(), kLargestTcpPayload)).toByteArray()
                                        : payloadView.toByteArray();
    const QByteArray reply = BuildRemotePacket(RemoteType(type), dtu.id, dtu.password, payload);
    // Clearing the host's records leaves only this reply's events to compare.
    world.host().clear();
    world.host().setMode(hostMode);
    if (transport == LinkTransport::Tcp)
        world.tcpRead(dtu.slot, FramePacket(reply));
    else
        world.udpDatagram(0, reply);
    world.host().setPassive();

    // The events the decoder announces, in its order, around the reply's own.
    const ExpansionDecoding decoded = DecodeExpansionReply(payload, transport, storedVersion);
    QList<int> expected;
    // Expected order: a config reply's heCfgReturn first, then one event per report in decoder
    // order, then heRemote and heRemoteX when the decoder says the reply is reported.
    if (type == ptRemoteConfig)
        expected << heCfgReturn;
    for (const ExpansionReport& r : decoded.reports)
        expected << eventOf(r);
    if (decoded.reportReply)
        expected << heRemote << heRemoteX;
    QList<int> fired;
    for (const HostEventRecord& r : world.host().records)
        if (r.id == dtu.id && isReplyEvent(r.event))
            fired << r.event;
    if (fired != expected)
        Fail("the reply's events are not the decoded reports");

    // Storage is checked only when the host mode's low three bits are all zero.
    if ((hostMode & 7) == 0) {
        TDTUChannel* c = world.engine().FindDTU(dtu.id);
        if (*c->StoredReplyOfType(type) != payload)
            Fail("the reply is not stored whole");
        // Second-port data is expected as pending only over TCP and only when the first report is
        // a second-port one.
        const bool secondPort = transport == LinkTransport::Tcp && !decoded.reports.empty()
                                && std::holds_alternative<SecondPortReport>(decoded.reports.front());
        if (secondPort && c->PendingData != decoded.reportedPayload)
            Fail("second-port data is not the pending packet");
    }
    world.turnLoop();
    world.end();
    return 0;
}
