#pragma once
#include "engine/EngineEvents.h"

#include "platform/com/Dispatch.h"

#include <initializer_list>
#include <vector>

class TQuorilink;
namespace qcom {
class ConnectionPoint;
}

// Turns the engine's reports into IQuorilinkEvents dispatch calls on the
// host's sink (through the control's connection point), with the
// arguments in the interface's order. No sink: nothing happens, nothing is
// built. A sink's failure is ignored: the engine goes on as if the event
// had been handled. Payloads take the form of the control's data format at
// the moment of firing; a format that has no form fires no payload event.
//
// An event costs no allocation in the steady state: the events of a packet
// all name its DTU, whose ID text is made once and lent to each; a binary
// payload is lent in one buffer filled again for each event. Both are
// replaced only while no host handler runs, since a handler (and the loops
// it runs) may still read the arguments it was given. Loop thread only.
class QuorilinkEventFirer final : public EngineEvents {
public:
    // `control` gives the data format; it need not be built yet.
    QuorilinkEventFirer(qcom::ConnectionPoint& point, const TQuorilink& control) : point_(point), control_(control) {}

    // True while a host's handler runs (events may nest).
    bool insideEvent() const { return depth_ > 0; }

    void OnDTUData(const QByteArray& id, int dataLen) override;
    void OnDTULogin(const QByteArray& id, const QByteArray& pwd, int status) override;
    void OnDTULogout(const QByteArray& id) override;
    void OnSysError(int code, const QString& message, const QByteArray& id) override;
    void OnDTUDisconnect(const QByteArray& id) override;
    void OnDTUBeat(const QByteArray& id) override;
    void OnDTURemote(const QByteArray& id, int dataLen, int remoteType) override;
    void OnDTUDataX(const QByteArray& id, const QByteArray& data) override;
    void OnDTURemoteX(const QByteArray& id, int remoteType, const QByteArray& data) override;
    void OnDTUAlarm(const QByteArray& id, int alarmCode) override;
    void OnEXPComCtr(const QByteArray& id, int status) override;
    void OnEXPComData(const QByteArray& id, int comId, const QByteArray& data) override;
    void OnEXPIO(const QByteArray& id, int operMode, int operMap, int ioData) override;
    void OnEXPDTUDown(const QByteArray& id, int status) override;
    void OnDTUData2(const QByteArray& id, int dataLen) override;
    void OnDTUDataX2(const QByteArray& id, const QByteArray& data) override;
    void OnPingResult(const QByteArray& id, int result) override;
    void OnDTUTemp(const QByteArray& id, const QByteArray& temp) override;
    void OnCfgReturn(const QByteArray& id, int dataLen) override;
    void OnADValue(const QByteArray& id, int channel, int intValue, double voltage, double current) override;
    void OnDIAlarm(const QByteArray& id, int channel, int diValue, const QString& alarmTime) override;
    void OnDTUData3(const QByteArray& id, int dataLen) override;
    void OnDTUDataX3(const QByteArray& id, const QByteArray& data) override;
    void OnTcpSniff(int status) override;
    void OnUdpSniff(int status) override;
    void OnExInfo(const QByteArray& id, const QByteArray& data) override;
    void OnJPGDataX(const QByteArray& id, const QByteArray& jpeg) override;
    void OnUserClick(const QByteArray& id, const QByteArray& request) override;

private:
    bool listening() const;
    int dataFormat() const;
    // Arguments in interface order, owned by the caller for the call.
    void fire(qcom::DISPID dispid, std::initializer_list<qcom::VARIANT> args);
    void fire(qcom::DISPID dispid, const qcom::VARIANT* args, size_t count);
    // [id text][numbers...] (at most three): the shape of most events.
    void fireWithId(qcom::DISPID dispid, const QByteArray& id, std::initializer_list<int32_t> numbers);
    // The by-format payload events; nothing when the format has no form.
    // [id text][numbers...][payload in the current format]: the shape of
    // every payload event.
    void firePayload(qcom::DISPID dispid, const QByteArray& id, std::initializer_list<int32_t> numbers,
                     const QByteArray& payload, int format);
    // The text of a DTU ID for one event: the lent one when it holds that
    // ID, otherwise a new one (kept in `own` while a handler runs).
    qcom::VARIANT idText(const QByteArray& id, qcom::BStr& own);
    // A payload in a format for one event; `own` keeps a string made for
    // it. False when the format has no form.
    bool payloadText(const QByteArray& payload, int format, qcom::BStr& own, qcom::VARIANT& out);

    qcom::ConnectionPoint& point_;
    const TQuorilink& control_;
    int depth_ = 0;
    QByteArray lentId_;
    QString lentIdText_; // what lentIdString_ must still hold
    qcom::BSTR lentIdString_ = nullptr; // in idBuffer_
    qcom::BStrBuffer idBuffer_;
    qcom::BStrBuffer payloadBuffer_;
};
