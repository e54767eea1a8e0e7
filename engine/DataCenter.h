#pragma once
#include "engine/ChannelIndex.h"
#include "engine/DTUChannel.h"
#include "engine/IdentIndex.h"
#include "engine/SharedTexts.h"
#include "engine/EngineClock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class TQuorilink;
class TCMPPSet;
class EngineEvents;
struct LoginFields;
namespace quori::net {
class TcpConnection;
}

enum DataFormatKind : int32_t { dfBinary = 0, dfText = 1, dfHex = 2 };

// What the link's part of a login decided (PacketTurn::verdict).
enum class LoginVerdict : uint8_t {
    Accepted,   // bound (TCP) and answered
    Refused,    // wrong password, answered so
    Unanswered, // another DTU held its identity and was closed
};

// Outputs of GetDTUInfo, in argument order.
struct DTUInfo {
    QByteArray PhoneNo;
    QByteArray Protocol;
    QString Sin_Addr;
    int32_t Sin_Port = 0;
    QString Local_Addr;
    int32_t Local_Port = 0;
    QString Logon_Time;
    QString Update_Time;
    int32_t Status = 0;
    int32_t SendCount = 0;
    int32_t ReadCount = 0;
};

// The link engine behind one control: the registry of DTUs (sorted by ID),
// the socket set on the service port, the packet handlers and the send
// queues. Everything runs in the loop thread except FlushSendQueues (drive
// thread); the two meet under Lock. What each DTU sends reaches the host in
// the DTU's order through its HostEventQueue (Events).
class TDataCenter {
public:
    explicit TDataCenter(TQuorilink* owner);
    ~TDataCenter();
    TDataCenter(const TDataCenter&) = delete;
    TDataCenter& operator=(const TDataCenter&) = delete;

    // ---------------------------------------------------------- fields
    QString EngineName;
    TQuorilink* Owner;
    std::unique_ptr<std::vector<std::unique_ptr<TDTUChannel>>> DtuList; // null before InitCenter
    std::unique_ptr<TCMPPSet> SocketSet;
    uint8_t StopFlag = 0;
    uint8_t Active = 0;
    int32_t LastErrorCode = 0;
    QString LastErrorText;
    int32_t DataFormat = dfBinary;
    std::recursive_mutex Lock;

    // Settings an integrator may change.
    // IDs with this prefix register themselves at their first TCP login;
    // empty turns that off.
    QByteArray AutoRegisterPrefix = "steward";
    // The most the connections of browsers may hold of their answers
    // together, while the browsers read slowly or not at all.
    qsizetype BrowserBytesLimit = 16 * 1024 * 1024;

    EngineClock* Clock;       // never null
    int64_t Now() const { return Clock->nowMs(); }
    EngineEvents& Events() const;

    // ------------------------------------------------------- life cycle
    void InitCenter(const QString& name);
    int OpenService(int port);
    int CloseService();

    // --------------------------------------------------------- registry
    int RegisterDTU(const QByteArray& id, const QByteArray& password);
    int RemoveDTU(const QByteArray& id);
    void RemoveAllDTUs();
    TDTUChannel* FindDTU(const QByteArray& id) const;
    TDTUChannel* FindDTUByIdent(const QByteArray& ident) const;
    int IndexOfDTU(const QByteArray& id) const;
    int IndexOfPhone(const QByteArray& phone) const;
    QByteArray IDAt(int position) const;
    int CountDTUs() const;
    int CountOnline() const;
    bool IsOnline(const QByteArray& id) const;
    QByteArray VersionOf(const QByteArray& id) const;
    void MarkOffline(TDTUChannel* channel);
    // Every change of a channel's LinkIdent goes through here, so that the
    // identity look-up of a login needs no walk over the fleet.
    void SetLinkIdent(TDTUChannel* channel, const QByteArray& ident);
    int GetDTUInfo(const QByteArray& id, DTUInfo& out) const;
    void SetLastError(int code, const QString& text);
    // The code of the last error; a download worker records errors too.
    int32_t LastError();
    // A UDP DTU's port as its latest packet came from (it may change behind
    // a NAT). Download workers send to it under the lock. Loop thread.
    void SetPeerPort(TDTUChannel* channel, int port);
    void RecordNotFound(const QByteArray& id); // error 1004

    // ----------------------------------------------- reads of stored data
    int PendingDataLen(const QByteArray& id);
    // Takes at most maxLen bytes of the pending packet and drops it;
    // -1 unregistered.
    int TakePendingData(const QByteArray& id, int maxLen, QByteArray& out);
    int RemoteReplyLen(const QByteArray& id, int remoteType);
    int TakeRemoteReply(const QByteArray& id, int remoteType, int maxLen, QByteArray& out);

    // --------------------------------------- socket events and routing
    void ServerClientConnect(quori::net::TcpConnection& conn);
    void ServerClientDisconnect(quori::net::TcpConnection& conn);
    void ServerClientError(quori::net::TcpConnection& conn, int err);
    // A read of the connection; `data` lies in the receive buffer for the
    // call only.
    void ServerClientRead(quori::net::TcpConnection& conn, QByteArrayView data);
    void UdpDataReceived(const QByteArray& datagram, const QString& fromAddr, int fromPort);
    // Routes one packet of a TCP connection whose type is in the table (see
    // IsTcpPacketType).
    void RouteTcpPacket(quori::net::TcpConnection& conn, QByteArrayView packet, PacketTurn& turn);
    void RouteUdpPacket(const QByteArray& packet, const QString& fromAddr, int fromPort, PacketTurn& turn);
    void HandleBrowserRequest(quori::net::TcpConnection& conn, const QByteArray& request);
    // Bytes of answers the browsers' connections still hold.
    qsizetype BrowserBytesHeld() const;

    // --------------------------------------------------------- handlers
    // Each does the link's part of its packet, the host's, or both (see
    // PacketTurn).
    void HandleTcpLogin(quori::net::TcpConnection& conn, QByteArrayView packet, PacketTurn& turn);
    void HandleUdpLogin(const QByteArray& packet, const QString& fromAddr, int fromPort, PacketTurn& turn);
    void HandleTcpHeartbeat(quori::net::TcpConnection& conn, QByteArrayView packet, PacketTurn& turn);
    void HandleUdpHeartbeat(const QByteArray& packet, const QString& fromAddr, int fromPort, PacketTurn& turn);
    void HandleTcpLogout(quori::net::TcpConnection& conn, QByteArrayView packet, PacketTurn& turn);
    void HandleUdpLogout(const QByteArray& packet, const QString& fromAddr, int fromPort, PacketTurn& turn);
    void HandleTcpAlarm(quori::net::TcpConnection& conn, QByteArrayView packet, PacketTurn& turn);
    void HandleUdpAlarm(const QByteArray& packet, const QString& fromAddr, int fromPort, PacketTurn& turn);
    void HandleTcpPingReply(quori::net::TcpConnection& conn, QByteArrayView packet, PacketTurn& turn);
    void HandleUdpPingReply(const QByteArray& packet, const QString& fromAddr, int fromPort, PacketTurn& turn);
    void HandleTcpRemoteData(quori::net::TcpConnection& conn, QByteArrayView packet, PacketTurn& turn);
    void HandleTcpData(quori::net::TcpConnection& conn, QByteArrayView packet, PacketTurn& turn);
    void HandleUdpData(const QByteArray& packet, const QString& fromAddr, int fromPort, PacketTurn& turn);
    void HandleTcpRemoteReply(quori::net::TcpConnection& conn, QByteArrayView packet, PacketTurn& turn);
    void HandleUdpRemoteReply(const QByteArray& packet, const QString& fromAddr, int fromPort, PacketTurn& turn);
    void HandleTcpProbe(quori::net::TcpConnection& conn, QByteArrayView packet);
    void HandleUdpProbe(const QByteArray& packet, const QString& fromAddr, int fromPort);

    // ------------------------------------------------------- downstream
    int SendToDTU(const QByteArray& id, const QByteArray& data, int dataLen);
    int SendToDTU2(const QByteArray& id, const QByteArray& data, int dataLen);
    int SendToDTU3(const QByteArray& id, const QByteArray& data, int dataLen);
    int SendChunked(TDTUChannel* channel, int kind, const QByteArray& payload);
    int SendRemote(const QByteArray& id, const QByteArray& payload, int remoteType, int length);
    int SendRemoteFrame(TDTUChannel* channel, const QByteArray& payload, uint8_t type);
    int SendPing(TDTUChannel* channel, int seconds);
    int CloseLink(const QByteArray& id);
    int CloseAllLinks();
    // One pass of the drive thread; whether a DTU still has something to
    // send that a later pass can write. Drive thread.
    bool FlushSendQueues();
    // Tells the drive thread that a DTU has something to send now.
    void WakeDrive();
    // How long until the next pass may start (2 ms after the last). Under Lock.
    int64_t PassDelayNs() const;
    // Queue operations; they hold Lock.
    void AppendToQueue(TDTUChannel* channel, const QByteArray& framed);
    void InsertAtQueueFront(TDTUChannel* channel, const QByteArray& framed);
    // The reply to an accepted TCP heartbeat: at the front of the queue.
    // When nothing else waits for the DTU, the loop thread writes it at once
    // as the DTU's packet of the coming drive pass (which then skips the
    // DTU), so an idle fleet's heartbeats never wake the drive thread.
    // Loop thread.
    void QueueHeartbeatReply(TDTUChannel* channel, const QByteArray& framed);
    // Sends one datagram to a DTU's recorded peer.
    long SendUdpTo(const QString& addr, int port, const QByteArray& datagram);

    // ------------------------------------------------ probe, page, bridge
    void ProbeCenter(const QString& host, int port);
    void ProbeClientConnect();
    void ProbeClientRead(const QByteArray& data);
    void ProbeClientError(int err);
    QByteArray BuildStatusPage(const QByteArray& filter);
    int OpenVirtualCom(const QByteArray& id, int port);

    // Upstream relay of a DTU's data to its serial-port bridge, if any.
    void RelayToVirtualCom(TDTUChannel* channel, const QByteArray& payload);

    // ------------------------------- extension and configuration commands
    // Each returns what RemoteSend returns, or -4 for an argument out of range.
    int EXPComCtr(const QByteArray& id, int comId, int onOff);
    int EXPComSend(const QByteArray& id, int comId, const QByteArray& payload);
    int EXPIO(const QByteArray& id, int operMode, int operMap, int ioData);
    int EXPDTUDown(const QByteArray& id, int mode);
    int GetADValue(const QByteArray& id);
    int CfgWriteParam(const QByteArray& id, int cmd, const QByteArray& value);
    int CfgGetParam(const QByteArray& id, const QByteArray& codes);
    int CfgReset(const QByteArray& id);
    // Stores a user text of the DTU (0 AddrText, 1 InfoText, 2 UserPage);
    // -3 unregistered.
    int SetUserInfo(const QByteArray& id, int infoType, const QByteArray& text);
    // Starts a camera snapshot; nothing for an unregistered DTU.
    void GetPic(const QByteArray& id);

    // ---------------------------------------------------- ping, watchdog
    int StartPing(const QByteArray& id, int seconds);
    void CheckLinks();

private:
    // ------------------------------------------- the DTUs' waiting events
    // Marks a handler of the DTU's events on the stack for its life (none
    // for a packet of no DTU). When the last one returns, the DTU's
    // waiting events are delivered from the loop, or, none waiting, what it
    // held back is read again.
    class Delivering {
    public:
        Delivering(TDataCenter& engine, TDTUChannel* channel);
        ~Delivering();
        Delivering(const Delivering&) = delete;
        Delivering& operator=(const Delivering&) = delete;

    private:
        TDataCenter& engine_;
        TDTUChannel* channel_;
    };
    struct Walk;
    // The link's part of a login of a registered DTU.
    LoginVerdict AdmitTcp(quori::net::TcpConnection& conn, TDTUChannel* c, const LoginFields& f);
    LoginVerdict AdmitUdp(TDTUChannel* c, const LoginFields& f, const QString& fromAddr, int fromPort);
    // The host's part: its events as the link's part decided.
    void ReportLogin(const LoginFields& f, LoginVerdict verdict);
    // A read of a bound connection: its whole packets taken where they lie,
    // at most a pass's share; the rest kept in the stream.
    void WalkRead(quori::net::TcpConnection& conn, QByteArrayView data);
    // The part of a walked read not taken yet goes to the stream, ahead of
    // what is there: a nested read of the connection, or a relogin that
    // replaces it, comes behind it.
    void TakeWalkRest(quori::net::TcpConnection& conn);
    // A pass's share of the bound connection's stream, cut into packets,
    // each taken off it before it is handled, until it is closed, at the
    // cap or cut to the end.
    void CutStream(quori::net::TcpConnection& conn);
    // Whether the connection is read: the one place that decides.
    void UpdateReading(quori::net::TcpConnection& conn);
    void ReadUnbound(quori::net::TcpConnection& conn, QByteArrayView data);
    // One packet of a connection of the DTU: handled now, or the host's part
    // (a logout whole) waits in the DTU's order.
    void TakeTcpPacket(quori::net::TcpConnection& conn, TDTUChannel* dtu, QByteArrayView packet);
    // The same, waiting behind the DTU's events.
    void WaitTcpPacket(quori::net::TcpConnection& conn, TDTUChannel* dtu, QByteArrayView packet);
    // A login: its link's part now, its host's part in the order of the DTU
    // it names.
    void TakeTcpLogin(quori::net::TcpConnection& conn, QByteArrayView packet);
    void TakeUdpLogin(const QByteArray& packet, const QString& fromAddr, int fromPort);
    // What the DTU's old connection holds, read and queued as the DTU's
    // before a relogin changes anything.
    void TakeOverStream(TDTUChannel* dtu, quori::net::TcpConnection& old);
    // A logout waiting whole gets its link's part done now.
    void Settle(TDTUChannel* dtu);
    // An event waits in the DTU's queue.
    void Wait(TDTUChannel* dtu, WaitingEvent&& event);
    // Hands one waiting event to the host.
    void DeliverWaiting(TDTUChannel* dtu, WaitingEvent event);
    // One pass: a slice of every DTU's waiting events, a share of every cut
    // stream; run from the loop.
    void RunPass();
    void AskForPass();
    void ListForDelivery(TDTUChannel* dtu);
    void ListForCutting(quori::net::TcpConnection& conn);

    // Binary search by ID; the insertion point when absent.
    size_t LowerBound(const QByteArray& id) const;
    void setActive(bool active);
    void writeToBrowser(quori::net::TcpConnection& conn, const QByteArray& answer);
    void ReleaseChannel(TDTUChannel* channel);
    // Writes a packet as the DTU's share of the coming pass; false when that
    // pass could not send it now. Under Lock.
    bool WriteAheadOfPass(TDTUChannel* channel, const QByteArray& framed);
    void ForgetQueued(TDTUChannel* channel);

    EngineClock defaultClock_;
    // Channels whose SendQueue is not empty, in list (ID) order, so that a
    // drive pass over a large fleet visits only those with work.
    struct ByID {
        bool operator()(const TDTUChannel* a, const TDTUChannel* b) const { return a->DTUID < b->DTUID; }
    };
    std::set<TDTUChannel*, ByID> queued_;
    ChannelIndex byId_; // the DtuList by ID, for look-ups
    // Number and start (steady clock, ns) of the last drive pass. Under Lock.
    uint32_t drivePass_ = 0;
    int64_t drivePassStartNs_ = INT64_MIN / 2; // the first pass is due at once
    IdentIndex identIndex_; // channels with a LinkIdent
    SharedTexts sharedTexts_; // versions and extra information of logins
    // Shared with the connections that hold them, which may outlive the engine.
    std::shared_ptr<std::atomic<qsizetype>> browserBytesHeld_ = std::make_shared<std::atomic<qsizetype>>(0);
    // IDs of the DTUs whose events wait with no handler of theirs on the
    // stack, for the next slice; whether that slice is asked for.
    std::vector<QByteArray> toDeliver_;
    // Connections whose cut stream waits for the next pass.
    std::vector<quori::net::TcpConnectionRef> toCut_;
    bool passAsked_ = false;
    // The reads being walked, innermost last.
    std::vector<Walk*> walks_;
    QObject deliveryContext_; // cancels an asked slice when the engine goes
    // Channels removed while a handler of their events was on the stack.
    std::vector<std::unique_ptr<TDTUChannel>> retired_;
};

// Date-time text of an engine time (ms since the epoch); empty for 0.
QString FormatEngineTime(int64_t ms);
