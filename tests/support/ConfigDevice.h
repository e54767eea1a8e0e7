#pragma once
// A DTU that answers configuration requests, for the dialog tests: it logs
// in to the real control over TCP with a chosen version text, records every
// remote frame the center sends it, and answers each from a table of rules
// (an acknowledgement, a read reply, a reply delayed or split into parts,
// or nothing). Replies go back as remote replies of the request's type.
//
// Time: with a TestWaitClock (useClock) the delays are virtual and follow
// the dialogs' waits exactly; without one they are real milliseconds.
//
// Extending it: rules match (remote type, request bytes), so the download
// protocols (type 17) need only rules; another carrier (the serial line)
// takes the same answer table (AnswerTable.h, SerialConfigDevice.h).
#include "support/AnswerTable.h"
#include "support/LoopWait.h"
#include "support/ScriptedDtu.h"
#include "support/TestWaitClock.h"

#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/LinkProtocol.h"
#include "engine/protocol/LoginPacket.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

namespace quoritest {

class ConfigDevice : public TestClockListener, public AnswerTable {
public:
    static Answer Ack(quint8 byte = 0xF0) { return Reply(QByteArray(1, char(byte))); }

    struct RemoteFrame {
        int type = 0;
        QByteArray payload;
    };

    ConfigDevice(QByteArray id, QByteArray password, QByteArray version)
        : AnswerTable(rtConfig), id_(std::move(id)), password_(std::move(password)), version_(std::move(version))
    {
        dtu.onPackets = [this] { takePackets(); };
    }
    ~ConfigDevice() override
    {
        if (clock_)
            clock_->remove(this);
    }
    ConfigDevice(const ConfigDevice&) = delete;
    ConfigDevice& operator=(const ConfigDevice&) = delete;

    // Connects to the service port and logs in (counters 0: the center
    // starts its counts afresh). False when the center did not accept.
    bool login(int port)
    {
        if (!dtu.connect(port))
            return false;
        loggingIn_ = true;
        dtu.login(id_, password_, LoginLayout::FullLength, 0, 0, id_, version_);
        const bool answered = waitUntil([this] { return !loggingIn_; });
        return answered && loginAccepted_;
    }

    // Logs in again on the connection it has, as a DTU that restarted.
    bool relogin()
    {
        loggingIn_ = true;
        dtu.login(id_, password_, LoginLayout::FullLength, 0, 0, id_, version_);
        const bool answered = waitUntil([this] { return !loggingIn_; });
        return answered && loginAccepted_;
    }

    // Virtual time from `clock`; `centerQueued` counts the packets the
    // center has queued for this DTU so far (sent or not), so that the
    // clock waits until all of them arrived (-1: the center is gone).
    void useClock(TestWaitClock& clock, std::function<qsizetype()> centerQueued)
    {
        clock_ = &clock;
        centerQueued_ = std::move(centerQueued);
        clock.add(this);
        scheduleOn(&clock);
    }

    // Sends a remote reply of the type right now, unasked.
    void send(const QByteArray& bytes, int type = rtConfig)
    {
        dtu.send(BuildRemotePacket(RemoteType(type), id_, password_, bytes));
        if (clock_) {
            // The center handles one connection's packets in order: once it
            // answered this heartbeat, the reply before it is stored.
            dtu.send(BuildHeartbeat(id_));
            ++beatsSent_;
        }
    }

    // Requests of type 16 in the order they came; every remote frame; the
    // user data the center sent to the first serial port.
    QList<QByteArray> requests;
    QList<RemoteFrame> frames;
    QList<QByteArray> userData;
    ScriptedTcpDtu dtu;

    const QByteArray& id() const { return id_; }

    void advanceTo(qint64 now) override { deliverDue(now); }
    bool quiet() const override
    {
        if (beatsSent_ != beatReplies_ && !dtu.closedByPeer)
            return false;
        if (!centerQueued_)
            return true;
        const qsizetype queued = centerQueued_();
        return queued < 0 || queued == received_;
    }

protected:
    void deliver(const QByteArray& bytes, int type) override { send(bytes, type); }

private:
    void takePackets()
    {
        while (!dtu.packets.isEmpty()) {
            const QByteArray packet = dtu.packets.takeFirst();
            const quint8 type = packet.isEmpty() ? 0 : quint8(packet[0]);
            if (loggingIn_) {
                // The login reply is written at once, outside the queue.
                loggingIn_ = false;
                const std::optional<CenterReply> reply = ParseCenterReply(packet);
                loginAccepted_ = reply && reply->type == ptLogin && reply->status == lsAccepted;
                continue;
            }
            ++received_;
            if (type == ptHeartbeat) {
                ++beatReplies_;
            } else if (IsRemotePacketType(type)) {
                const RemotePacketFields f = ParseRemotePacket(packet);
                frames.append({f.type, f.payload});
                if (f.type == rtConfig)
                    requests.append(f.payload);
                answer(f.type, f.payload);
            } else if (type == ptData) {
                userData.append(packet.mid(1));
            }
        }
    }

    QByteArray id_;
    QByteArray password_;
    QByteArray version_;
    TestWaitClock* clock_ = nullptr;
    std::function<qsizetype()> centerQueued_;
    qsizetype received_ = 0;
    int beatsSent_ = 0;
    int beatReplies_ = 0;
    bool loggingIn_ = false;
    bool loginAccepted_ = false;
};

} // namespace quoritest
