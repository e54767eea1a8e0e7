#pragma once
// The host of the fuzzed engine: it notes the DTU named by every event and,
// as a real host may, calls back into the engine from inside one kind of
// event, always about the DTU that event names. Every event also goes
// through the automation layer of a control made fresh for each input, to
// a sink that reads every argument: the first events of a new control
// (empty IDs and payloads among them) are fuzzed with the rest.
#include "engine/EngineEvents.h"

#include <QByteArray>
#include <functional>
#include <QList>
#include <QSet>
#include <cstdint>
#include <utility>

class TDataCenter;
class QuorilinkObject;

namespace quorifuzz {

// What the host does from inside the chosen event.
enum class HostAction : uint8_t {
    None,
    ReadData,      // takes the pending data
    CloseLink,     // CloseDTU
    Remove,        // DelDTU
    SendData,      // SendData on the first port
    SendRemote,    // an extension request
    Ping,
    RemoveAndAdd,  // DelDTU, then AddDTU of the same ID
};

// Event numbers as in EngineEvents (1 to 28).
enum HostEvent : int {
    heData = 1, heLogin = 2, heLogout = 3, heSysError = 4, heDisconnect = 5, heBeat = 6, heRemote = 7,
    heDataX = 8, heRemoteX = 9, heAlarm = 10, heComCtr = 11, heComData = 12, heExpIo = 13, heDtuDown = 14,
    heData2 = 15, heDataX2 = 16, hePing = 17, heTemp = 18, heCfgReturn = 19, heAdValue = 20, heDiAlarm = 21,
    heData3 = 22, heDataX3 = 23, heTcpSniff = 24, heUdpSniff = 25, heExInfo = 26, heJpg = 27, heUserClick = 28,
};

// A trigger of the host byte (29 to 31): every event, with a nested loop.
inline constexpr int kNestedLoopTrigger = 29;

struct HostEventRecord {
    int event;
    QByteArray id;
};

class FuzzHost : public EngineEvents {
public:
    FuzzHost();
    ~FuzzHost() override;

    TDataCenter* engine = nullptr;

    // A new control's automation layer, with a sink connected, takes the
    // events from now on.
    void freshAutomation();
    // Events no longer go through an automation layer.
    void dropAutomation();

    // The host byte: the action in its low 3 bits, the event that triggers
    // it in the upper 5 (0: every event; 29 to 31: every event, and inside
    // its handler the host runs a nested loop, which takes the script's
    // next operation before the action).
    void setMode(uint8_t mode);
    void setPassive()
    {
        action_ = HostAction::None;
        nested_ = false;
    }
    // The nested loop's work: the script's next operation, if any.
    std::function<void()> nestedStep;
    void clear() { records.clear(); actions_ = 0; }

    QList<HostEventRecord> records;

    void OnDTUData(const QByteArray& id, int len) override;
    void OnDTULogin(const QByteArray& id, const QByteArray& pwd, int status) override
    {
        report(heLogin, id, [&](EngineEvents& e) { e.OnDTULogin(id, pwd, status); });
    }
    void OnDTULogout(const QByteArray& id) override
    {
        report(heLogout, id, [&](EngineEvents& e) { e.OnDTULogout(id); });
    }
    void OnSysError(int code, const QString& text, const QByteArray& id) override
    {
        report(heSysError, id, [&](EngineEvents& e) { e.OnSysError(code, text, id); });
    }
    void OnDTUDisconnect(const QByteArray& id) override
    {
        report(heDisconnect, id, [&](EngineEvents& e) { e.OnDTUDisconnect(id); });
    }
    void OnDTUBeat(const QByteArray& id) override
    {
        report(heBeat, id, [&](EngineEvents& e) { e.OnDTUBeat(id); });
    }
    void OnDTURemote(const QByteArray& id, int len, int type) override
    {
        report(heRemote, id, [&](EngineEvents& e) { e.OnDTURemote(id, len, type); });
    }
    void OnDTUDataX(const QByteArray& id, const QByteArray& data) override
    {
        report(heDataX, id, [&](EngineEvents& e) { e.OnDTUDataX(id, data); });
    }
    void OnDTURemoteX(const QByteArray& id, int type, const QByteArray& data) override
    {
        report(heRemoteX, id, [&](EngineEvents& e) { e.OnDTURemoteX(id, type, data); });
    }
    void OnDTUAlarm(const QByteArray& id, int code) override
    {
        report(heAlarm, id, [&](EngineEvents& e) { e.OnDTUAlarm(id, code); });
    }
    void OnEXPComCtr(const QByteArray& id, int status) override
    {
        report(heComCtr, id, [&](EngineEvents& e) { e.OnEXPComCtr(id, status); });
    }
    void OnEXPComData(const QByteArray& id, int com, const QByteArray& data) override
    {
        report(heComData, id, [&](EngineEvents& e) { e.OnEXPComData(id, com, data); });
    }
    void OnEXPIO(const QByteArray& id, int mode, int map, int io) override
    {
        report(heExpIo, id, [&](EngineEvents& e) { e.OnEXPIO(id, mode, map, io); });
    }
    void OnEXPDTUDown(const QByteArray& id, int status) override
    {
        report(heDtuDown, id, [&](EngineEvents& e) { e.OnEXPDTUDown(id, status); });
    }
    void OnDTUData2(const QByteArray& id, int len) override;
    void OnDTUDataX2(const QByteArray& id, const QByteArray& data) override
    {
        report(heDataX2, id, [&](EngineEvents& e) { e.OnDTUDataX2(id, data); });
    }
    void OnPingResult(const QByteArray& id, int result) override
    {
        report(hePing, id, [&](EngineEvents& e) { e.OnPingResult(id, result); });
    }
    void OnDTUTemp(const QByteArray& id, const QByteArray& temp) override
    {
        report(heTemp, id, [&](EngineEvents& e) { e.OnDTUTemp(id, temp); });
    }
    void OnCfgReturn(const QByteArray& id, int len) override
    {
        report(heCfgReturn, id, [&](EngineEvents& e) { e.OnCfgReturn(id, len); });
    }
    void OnADValue(const QByteArray& id, int channel, int value, double voltage, double current) override
    {
        report(heAdValue, id, [&](EngineEvents& e) { e.OnADValue(id, channel, value, voltage, current); });
    }
    void OnDIAlarm(const QByteArray& id, int channel, int value, const QString& time) override
    {
        report(heDiAlarm, id, [&](EngineEvents& e) { e.OnDIAlarm(id, channel, value, time); });
    }
    void OnDTUData3(const QByteArray& id, int len) override;
    void OnDTUDataX3(const QByteArray& id, const QByteArray& data) override
    {
        report(heDataX3, id, [&](EngineEvents& e) { e.OnDTUDataX3(id, data); });
    }
    void OnTcpSniff(int status) override
    {
        report(heTcpSniff, QByteArray(), [&](EngineEvents& e) { e.OnTcpSniff(status); });
    }
    void OnUdpSniff(int status) override
    {
        report(heUdpSniff, QByteArray(), [&](EngineEvents& e) { e.OnUdpSniff(status); });
    }
    void OnExInfo(const QByteArray& id, const QByteArray& data) override
    {
        report(heExInfo, id, [&](EngineEvents& e) { e.OnExInfo(id, data); });
    }
    void OnJPGDataX(const QByteArray& id, const QByteArray& jpeg) override
    {
        report(heJpg, id, [&](EngineEvents& e) { e.OnJPGDataX(id, jpeg); });
    }
    void OnUserClick(const QByteArray& id, const QByteArray& request) override
    {
        report(heUserClick, id, [&](EngineEvents& e) { e.OnUserClick(id, request); });
    }

    // From inside the automation sink's handler: the host's own handling
    // of the event being reported, as a real host's handler runs.
    void handleReported();

private:
    EngineEvents& automation();
    // Reports an event through the automation layer; the host handles it
    // inside the sink's handler, or after, when no sink call came of it.
    template <typename Fire>
    void report(int event, const QByteArray& id, Fire fire)
    {
        const Reported outer = std::exchange(reported_, Reported{event, &id});
        fire(automation());
        if (reported_.event)
            handleReported();
        reported_ = outer;
    }
    void note(int event, const QByteArray& id);
    // The first data event: the payload it announces is the pending one.
    void firstDataEvent(int event, const QByteArray& id, int len);
    void act(const QByteArray& id);

    HostAction action_ = HostAction::None;
    int trigger_ = 0; // 0: every event
    bool nested_ = false;
    int actions_ = 0;
    int depth_ = 0;
    struct Reported {
        int event = 0; // 0: none, or already handled
        const QByteArray* id = nullptr;
    };
    Reported reported_;
    QuorilinkObject* automation_ = nullptr;
    uint32_t cookie_ = 0;
};

} // namespace quorifuzz
