#pragma once
// The host of the fuzzed engine: it notes the DTU named by every event and,
// as a real host may, calls back into the engine from inside one kind of
// event, always about the DTU that event names.
#include "engine/EngineEvents.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <cstdint>

class TDataCenter;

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

struct HostEventRecord {
    int event;
    QByteArray id;
};

class FuzzHost : public EngineEvents {
public:
    TDataCenter* engine = nullptr;

    // The host byte: the action in its low 3 bits, the event that triggers
    // it in the upper 5 (0 and 29 to 31: every event).
    void setMode(uint8_t mode);
    void setPassive() { action_ = HostAction::None; }
    void clear() { records.clear(); actions_ = 0; }

    QList<HostEventRecord> records;

    void OnDTUData(const QByteArray& id, int len) override;
    void OnDTULogin(const QByteArray& id, const QByteArray&, int) override { note(heLogin, id); }
    void OnDTULogout(const QByteArray& id) override { note(heLogout, id); }
    void OnSysError(int, const QString&, const QByteArray& id) override { note(heSysError, id); }
    void OnDTUDisconnect(const QByteArray& id) override { note(heDisconnect, id); }
    void OnDTUBeat(const QByteArray& id) override { note(heBeat, id); }
    void OnDTURemote(const QByteArray& id, int, int) override { note(heRemote, id); }
    void OnDTUDataX(const QByteArray& id, const QByteArray&) override { note(heDataX, id); }
    void OnDTURemoteX(const QByteArray& id, int, const QByteArray&) override { note(heRemoteX, id); }
    void OnDTUAlarm(const QByteArray& id, int) override { note(heAlarm, id); }
    void OnEXPComCtr(const QByteArray& id, int) override { note(heComCtr, id); }
    void OnEXPComData(const QByteArray& id, int, const QByteArray&) override { note(heComData, id); }
    void OnEXPIO(const QByteArray& id, int, int, int) override { note(heExpIo, id); }
    void OnEXPDTUDown(const QByteArray& id, int) override { note(heDtuDown, id); }
    void OnDTUData2(const QByteArray& id, int len) override;
    void OnDTUDataX2(const QByteArray& id, const QByteArray&) override { note(heDataX2, id); }
    void OnPingResult(const QByteArray& id, int) override { note(hePing, id); }
    void OnDTUTemp(const QByteArray& id, const QByteArray&) override { note(heTemp, id); }
    void OnCfgReturn(const QByteArray& id, int) override { note(heCfgReturn, id); }
    void OnADValue(const QByteArray& id, int, int, double, double) override { note(heAdValue, id); }
    void OnDIAlarm(const QByteArray& id, int, int, const QString&) override { note(heDiAlarm, id); }
    void OnDTUData3(const QByteArray& id, int len) override;
    void OnDTUDataX3(const QByteArray& id, const QByteArray&) override { note(heDataX3, id); }
    void OnTcpSniff(int) override { note(heTcpSniff, QByteArray()); }
    void OnUdpSniff(int) override { note(heUdpSniff, QByteArray()); }
    void OnExInfo(const QByteArray& id, const QByteArray&) override { note(heExInfo, id); }
    void OnJPGDataX(const QByteArray& id, const QByteArray&) override { note(heJpg, id); }
    void OnUserClick(const QByteArray& id, const QByteArray&) override { note(heUserClick, id); }

private:
    void note(int event, const QByteArray& id);
    // The first data event: the payload it announces is the pending one.
    void firstDataEvent(int event, const QByteArray& id, int len);
    void act(const QByteArray& id);

    HostAction action_ = HostAction::None;
    int trigger_ = 0; // 0: every event
    int actions_ = 0;
    int depth_ = 0;
};

} // namespace quorifuzz
