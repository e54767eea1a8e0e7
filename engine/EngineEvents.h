/*
 * Declares the callback interface through which the engine reports DTU activity to its host, with
 * one pure virtual method per event, and a do-nothing implementation the engine can hold while no
 * host listens. DTU identifiers and payloads travel as raw QByteArray, and counts and codes as
 * plain ints. The engine calls one sink, and the automation layer's implementation converts each
 * call to the host's form. Because a call may come back into the engine while it is still inside
 * its own work, an implementation must not assume the engine is idle when a method runs.
 */
#pragma once
#include <QByteArray>
#include <QString>

// What the engine reports to its host. The engine hands over raw bytes; the
// automation layer turns them into the host's payload form (data format)
// and fires the event on the host's sink. Every call arrives in the loop
// thread, synchronously, possibly while the engine lock is held: an
// implementation may call back into the engine.
class EngineEvents {
public:
    // Virtual, so the engine can destroy whichever sink it holds through an EngineEvents pointer.
    virtual ~EngineEvents() = default;

    // Carries only a length. The bytes themselves come with OnDTUDataX, which takes the data.
    virtual void OnDTUData(const QByteArray& id, int dataLen) = 0;                      // 1
    virtual void OnDTULogin(const QByteArray& id, const QByteArray& pwd, int status) = 0; // 2
    virtual void OnDTULogout(const QByteArray& id) = 0;                                   // 3
    // The only event with a QString message, and the only one whose DTU id comes last; code and id
    // describe the failure.
    virtual void OnSysError(int code, const QString& message, const QByteArray& id) = 0; // 4
    virtual void OnDTUDisconnect(const QByteArray& id) = 0;                               // 5
    virtual void OnDTUBeat(const QByteArray& id) = 0;                                     // 6
    virtual void OnDTURemote(const QByteArray& id, int dataLen, int remoteType) = 0;     // 7
    virtual void OnDTUDataX(const QByteArray& id, const QByteArray& data) = 0;           // 8
    virtual void OnDTURemoteX(const QByteArray& id, int remoteType, const QByteArray& data) = 0; // 9
    virtual void OnDTUAlarm(const QByteArray& id, int alarmCode) = 0;                    // 10
    virtual void OnEXPComCtr(const QByteArray& id, int status) = 0;                      // 11
    virtual void OnEXPComData(const QByteArray& id, int comId, const QByteArray& data) = 0; // 12
    // Takes the three fields of an IoStateReport in order: operMode, operMap, ioData.
    virtual void OnEXPIO(const QByteArray& id, int operMode, int operMap, int ioData) = 0; // 13
    virtual void OnEXPDTUDown(const QByteArray& id, int status) = 0;                     // 14
    virtual void OnDTUData2(const QByteArray& id, int dataLen) = 0;                      // 15
    virtual void OnDTUDataX2(const QByteArray& id, const QByteArray& data) = 0;          // 16
    // Ends a ping of the named DTU with its result code.
    virtual void OnPingResult(const QByteArray& id, int result) = 0;                     // 17
    virtual void OnDTUTemp(const QByteArray& id, const QByteArray& temp) = 0;            // 18
    virtual void OnCfgReturn(const QByteArray& id, int dataLen) = 0;                     // 19
    // Takes the fields of an ADValueReport. A block record fills only one of voltage or current
    // and leaves the other 0, while a list value fills both.
    virtual void OnADValue(const QByteArray& id, int channel, int intValue, double voltage, double current) = 0; // 20
    // Takes a channel and value like DIAlarmReport, plus the alarm time as text.
    virtual void OnDIAlarm(const QByteArray& id, int channel, int diValue, const QString& alarmTime) = 0; // 21
    virtual void OnDTUData3(const QByteArray& id, int dataLen) = 0;                      // 22
    virtual void OnDTUDataX3(const QByteArray& id, const QByteArray& data) = 0;          // 23
    // The sniff events name no DTU and carry only a status.
    virtual void OnTcpSniff(int status) = 0;                                              // 24
    virtual void OnUdpSniff(int status) = 0;                                              // 25
    virtual void OnExInfo(const QByteArray& id, const QByteArray& data) = 0;             // 26
    // Fired by the camera controller once the gathered image contains its end marker; `jpeg` is
    // the whole image.
    virtual void OnJPGDataX(const QByteArray& id, const QByteArray& jpeg) = 0;           // 27
    virtual void OnUserClick(const QByteArray& id, const QByteArray& request) = 0;       // 28
};

// Fires nothing: the engine's sink while no host listens.
class NullEngineEvents : public EngineEvents {
public:
    // Every override ignores its arguments, so firing any event without a host costs only the
    // virtual call.
    void OnDTUData(const QByteArray&, int) override {}
    void OnDTULogin(const QByteArray&, const QByteArray&, int) override {}
    void OnDTULogout(const QByteArray&) override {}
    void OnSysError(int, const QString&, const QByteArray&) override {}
    void OnDTUDisconnect(const QByteArray&) override {}
    void OnDTUBeat(const QByteArray&) override {}
    void OnDTURemote(const QByteArray&, int, int) override {}
    void OnDTUDataX(const QByteArray&, const QByteArray&) override {}
    void OnDTURemoteX(const QByteArray&, int, const QByteArray&) override {}
    void OnDTUAlarm(const QByteArray&, int) override {}
    void OnEXPComCtr(const QByteArray&, int) override {}
    void OnEXPComData(const QByteArray&, int, const QByteArray&) override {}
    void OnEXPIO(const QByteArray&, int, int, int) override {}
    void OnEXPDTUDown(const QByteArray&, int) override {}
    void OnDTUData2(const QByteArray&, int) override {}
    void OnDTUDataX2(const QByteArray&, const QByteArray&) override {}
    void OnPingResult(const QByteArray&, int) override {}
    void OnDTUTemp(const QByteArray&, const QByteArray&) override {}
    void OnCfgReturn(const QByteArray&, int) override {}
    void OnADValue(const QByteArray&, int, int, double, double) override {}
    void OnDIAlarm(const QByteArray&, int, int, const QString&) override {}
    void OnDTUData3(const QByteArray&, int) override {}
    void OnDTUDataX3(const QByteArray&, const QByteArray&) override {}
    void OnTcpSniff(int) override {}
    void OnUdpSniff(int) override {}
    void OnExInfo(const QByteArray&, const QByteArray&) override {}
    void OnJPGDataX(const QByteArray&, const QByteArray&) override {}
    void OnUserClick(const QByteArray&, const QByteArray&) override {}
};
