#include "engine/automation/QuorilinkEventFirer.h"
#include "engine/automation/DataFormats.h"
#include "engine/automation/QuorilinkTypeLib.h"

#include "engine/DataCenter.h"
#include "engine/Quorilink.h"

#include "platform/com/ConnectionPoint.h"

using qcom::Variant;
namespace E = QuorilinkEventId;

namespace {

// IDs, passwords and request texts are code page 936 bytes on the link.
Variant text(const QByteArray& bytes) { return Variant(DataFormats::textOut(bytes)); }

Variant number(qsizetype n) { return Variant(int32_t(n)); }

// The raw payload form, whatever the data format.
Variant raw(const QByteArray& bytes) { return Variant(std::move(*DataFormats::payloadOut(bytes, dfBinary))); }

} // namespace

bool QuorilinkEventFirer::listening() const { return point_.hasSinks(); }

int QuorilinkEventFirer::dataFormat() const
{
    const TDataCenter* engine = control_.engine();
    return engine ? engine->DataFormat : dfBinary;
}

void QuorilinkEventFirer::fire(qcom::DISPID dispid, std::initializer_list<Variant> args)
{
    ++depth_;
    point_.fire(dispid, args);
    --depth_;
}

void QuorilinkEventFirer::firePayload(qcom::DISPID dispid, const QByteArray& id,
                                      std::initializer_list<int32_t> numbers, const QByteArray& payload)
{
    if (!listening())
        return;
    std::optional<qcom::BStr> form = DataFormats::payloadOut(payload, dataFormat());
    if (!form)
        return;
    // Built in place: no argument is copied on its way to the sink.
    constexpr size_t kMaxArgs = 6;
    Variant args[kMaxArgs];
    size_t n = 0;
    args[n++] = text(id);
    for (int32_t number : numbers)
        args[n++] = Variant(number);
    args[n++] = Variant(std::move(*form));
    ++depth_;
    point_.fire(dispid, args, n);
    --depth_;
}

void QuorilinkEventFirer::OnDTUData(const QByteArray& id, int dataLen)
{
    fire(E::OnDTUData, {text(id), number(dataLen)});
}

void QuorilinkEventFirer::OnDTULogin(const QByteArray& id, const QByteArray& pwd, int status)
{
    fire(E::OnDTULogin, {text(id), text(pwd), number(status)});
}

void QuorilinkEventFirer::OnDTULogout(const QByteArray& id)
{
    fire(E::OnDTULogout, {text(id)});
}

void QuorilinkEventFirer::OnSysError(int code, const QString& message, const QByteArray& id)
{
    fire(E::OnSysError, {number(code), Variant(message), text(id)});
}

void QuorilinkEventFirer::OnDTUDisconnect(const QByteArray& id)
{
    fire(E::OnDTUDisconnect, {text(id)});
}

void QuorilinkEventFirer::OnDTUBeat(const QByteArray& id)
{
    fire(E::OnDTUBeat, {text(id)});
}

void QuorilinkEventFirer::OnDTURemote(const QByteArray& id, int dataLen, int remoteType)
{
    fire(E::OnDTURemote, {text(id), number(dataLen), number(remoteType)});
}

void QuorilinkEventFirer::OnDTUDataX(const QByteArray& id, const QByteArray& data)
{
    firePayload(E::OnDTUDataX, id, {int32_t(data.size())}, data);
}

void QuorilinkEventFirer::OnDTURemoteX(const QByteArray& id, int remoteType, const QByteArray& data)
{
    firePayload(E::OnDTURemoteX, id, {int32_t(data.size()), remoteType}, data);
}

void QuorilinkEventFirer::OnDTUAlarm(const QByteArray& id, int alarmCode)
{
    fire(E::OnDTUAlarm, {text(id), number(alarmCode)});
}

void QuorilinkEventFirer::OnEXPComCtr(const QByteArray& id, int status)
{
    fire(E::OnEXPComCtr, {text(id), number(status)});
}

void QuorilinkEventFirer::OnEXPComData(const QByteArray& id, int comId, const QByteArray& data)
{
    firePayload(E::OnEXPComData, id, {comId, int32_t(data.size())}, data);
}

void QuorilinkEventFirer::OnEXPIO(const QByteArray& id, int operMode, int operMap, int ioData)
{
    fire(E::OnEXPIO, {text(id), number(operMode), number(operMap), number(ioData)});
}

void QuorilinkEventFirer::OnEXPDTUDown(const QByteArray& id, int status)
{
    fire(E::OnEXPDTUDown, {text(id), number(status)});
}

void QuorilinkEventFirer::OnDTUData2(const QByteArray& id, int dataLen)
{
    fire(E::OnDTUData2, {text(id), number(dataLen)});
}

void QuorilinkEventFirer::OnDTUDataX2(const QByteArray& id, const QByteArray& data)
{
    firePayload(E::OnDTUDataX2, id, {int32_t(data.size())}, data);
}

void QuorilinkEventFirer::OnPingResult(const QByteArray& id, int result)
{
    fire(E::OnPingResult, {text(id), number(result)});
}

void QuorilinkEventFirer::OnDTUTemp(const QByteArray& id, const QByteArray& temp)
{
    if (!listening())
        return;
    fire(E::OnDTUTemp, {text(id), raw(temp)});
}

void QuorilinkEventFirer::OnCfgReturn(const QByteArray& id, int dataLen)
{
    fire(E::OnCfgReturn, {text(id), number(dataLen)});
}

void QuorilinkEventFirer::OnADValue(const QByteArray& id, int channel, int intValue, double voltage, double current)
{
    fire(E::OnADValue, {text(id), number(channel), number(intValue), Variant(voltage), Variant(current)});
}

void QuorilinkEventFirer::OnDIAlarm(const QByteArray& id, int channel, int diValue, const QString& alarmTime)
{
    fire(E::OnDIAlarm, {text(id), number(channel), number(diValue), Variant(alarmTime)});
}

void QuorilinkEventFirer::OnDTUData3(const QByteArray& id, int dataLen)
{
    fire(E::OnDTUData3, {text(id), number(dataLen)});
}

void QuorilinkEventFirer::OnDTUDataX3(const QByteArray& id, const QByteArray& data)
{
    firePayload(E::OnDTUDataX3, id, {int32_t(data.size())}, data);
}

void QuorilinkEventFirer::OnTcpSniff(int status)
{
    fire(E::OnTcpSniff, {number(status)});
}

void QuorilinkEventFirer::OnUdpSniff(int status)
{
    fire(E::OnUdpSniff, {number(status)});
}

void QuorilinkEventFirer::OnExInfo(const QByteArray& id, const QByteArray& data)
{
    firePayload(E::OnExInfo, id, {}, data);
}

void QuorilinkEventFirer::OnJPGDataX(const QByteArray& id, const QByteArray& jpeg)
{
    if (!listening())
        return; // an image is large: no copy for nobody
    fire(E::OnJPGDataX, {text(id), number(jpeg.size()), raw(jpeg)});
}

void QuorilinkEventFirer::OnUserClick(const QByteArray& id, const QByteArray& request)
{
    fire(E::OnUserClick, {text(id), text(request)});
}
