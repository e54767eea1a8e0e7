/*
 * Wraps each method of the control's interface: wide strings are built from QString and
 * QByteArray, output values come back through pointers, and a failed status becomes a
 * ControlCallError carrying the control's error text. The constructor creates the control by class
 * identifier, finds its event connection point and advises a new sink that forwards to
 * ControlEvents. The destructor detaches the sink before unadvising, so events fired during
 * teardown reach no handler. Methods that carry a payload go through CallWithPayload, which frees
 * whichever string the control left behind.
 */
#include "console/ControlHost.h"
#include "console/ControlEventSink.h"

#include "engine/automation/QuorilinkIds.h"

#include "platform/com/BStr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Runtime.h"

using namespace qcom;

namespace {

// Raises a failed call status with the error text the control left.
void check(HRESULT status, const char* method)
{
    // The error record's description is preferred; without one the text names the method and
    // status as eight zero-padded hex digits, e.g. "AddDTU failed (0x80004005)".
    if (SUCCEEDED(status))
        return;
    const std::optional<ErrorRecord> info = takeErrorInfo();
    QString text = info && !info->description.isEmpty()
        ? info->description
        : QStringLiteral("%1 failed (0x%2)").arg(QLatin1String(method)).arg(uint32_t(status), 8, 16, QLatin1Char('0'));
    throw ControlCallError(status, text);
}

// A call that takes a payload (data format 0: the bytes as a wide string's
// memory) and gives a value. The string is freed after the call, whichever
// one the control left in its place.
template <typename Call>
int CallWithPayload(const char* method, const QByteArray& payload, Call call)
{
    // The payload's bytes become the string's memory, and its length goes to the control in bytes,
    // payload.size().
    BSTR data = allocBStrBytes(payload);
    int32_t v = 0;
    const HRESULT status = call(&data, int32_t(payload.size()), &v);
    // The string is freed before check, so it is freed even when check throws.
    SysFreeString(data);
    check(status, method);
    return v;
}

} // namespace

ControlHost::ControlHost(ControlEvents& handlers, ErrorReporter onHandlerError)
{
    check(CoCreateInstance(CLSID_Quorilink, nullptr, IID_IQuorilink, control_.outVoid()), "CoCreateInstance");
    // Without a connection point container the control cannot fire events, so construction stops
    // here.
    auto container = control_.as<IConnectionPointContainer>();
    if (!container)
        throw ControlCallError(E_NOINTERFACE, QStringLiteral("the control has no events"));
    check(container->FindConnectionPoint(DIID_IQuorilinkEvents, events_.out()), "FindConnectionPoint");
    // The host keeps its own reference to the sink, so the destructor can still detach it whatever
    // the control has released.
    sink_ = ComPtr<ControlEventSink>::attach(new ControlEventSink(handlers, std::move(onHandlerError)));
    // cookie_ identifies this subscription for Unadvise in the destructor.
    check(events_->Advise(sink_.get(), &cookie_), "Advise");
}

ControlHost::~ControlHost()
{
    // Detach comes first: events fired while unadvising then find no handler instead of a
    // ControlEvents object that may already be gone.
    sink_->detach();
    if (events_ && cookie_)
        events_->Unadvise(cookie_);
}

int ControlHost::Init()
{
    int32_t v = 0;
    check(control_->Init(&v), "Init");
    return v;
}

void ControlHost::SetDataFormat(int format)
{
    check(control_->SetDataFormat(format), "SetDataFormat");
}

int ControlHost::DeleteAllDTU()
{
    int32_t v = 0;
    check(control_->DeleteAllDTU(&v), "DeleteAllDTU");
    return v;
}

int ControlHost::AddDTU(const QString& id, const QString& password)
{
    BStr wideId(id), widePassword(password);
    int32_t v = 0;
    check(control_->AddDTU(wideId.get(), widePassword.get(), &v), "AddDTU");
    return v;
}

int ControlHost::DeleteDTU(const QString& id)
{
    BStr wideId(id);
    int32_t v = 0;
    check(control_->DeleteDTU(wideId.get(), &v), "DeleteDTU");
    return v;
}

int ControlHost::StartService(int port)
{
    int32_t v = 0;
    check(control_->StartService(port, &v), "StartService");
    return v;
}

int ControlHost::StopService()
{
    int32_t v = 0;
    check(control_->StopService(&v), "StopService");
    return v;
}

int ControlHost::CloseDTU(const QString& id, int cmd)
{
    BStr wideId(id);
    int32_t v = 0;
    check(control_->CloseDTU(wideId.get(), cmd, &v), "CloseDTU");
    return v;
}

int ControlHost::CloseAllDTU(int cmd)
{
    int32_t v = 0;
    check(control_->CloseAllDTU(cmd, &v), "CloseAllDTU");
    return v;
}

int ControlHost::GetDTUCount()
{
    int32_t v = 0;
    check(control_->GetDTUCount(&v), "GetDTUCount");
    return v;
}

QString ControlHost::GetDTUIDByPos(int pos)
{
    BStr id;
    check(control_->GetDTUIDByPos(pos, id.out()), "GetDTUIDByPos");
    return id.toQString();
}

DtuInfo ControlHost::GetDTUInfo(const QString& id)
{
    BStr wideId(id);
    BStr phone, protocol, peerAddress, ownAddress, logon, update;
    DtuInfo info;
    // v starts at -1, the not-registered value, so a control that leaves it unwritten reads as not
    // registered.
    int32_t peerPort = 0, ownPort = 0, status = 0, sendCount = 0, readCount = 0, v = -1;
    check(control_->GetDTUInfo(wideId.get(), phone.out(), protocol.out(), peerAddress.out(), &peerPort,
                               ownAddress.out(), &ownPort, logon.out(), update.out(), &status, &sendCount,
                               &readCount, &v),
          "GetDTUInfo");
    info.value = v;
    info.phoneNo = phone.toQString();
    info.protocol = protocol.toQString();
    info.peerAddress = peerAddress.toQString();
    info.peerPort = peerPort;
    info.ownAddress = ownAddress.toQString();
    info.ownPort = ownPort;
    info.logonTime = logon.toQString();
    info.updateTime = update.toQString();
    info.status = status;
    info.sendCount = sendCount;
    info.readCount = readCount;
    return info;
}

QString ControlHost::GetVersion()
{
    BStr version;
    check(control_->GetVersion(version.out()), "GetVersion");
    return version.toQString();
}

int ControlHost::GetLastError()
{
    int32_t v = 0;
    check(control_->GetLastError(&v), "GetLastError");
    return v;
}

QByteArray ControlHost::ReadData(const QString& id, int roomChars, int dataLen)
{
    BStr wideId(id);
    // A negative roomChars is clamped to an empty string; release hands the raw pointer to the
    // control by address.
    BStr buffer = BStr::attach(SysAllocStringLen(nullptr, uint32_t(std::max(roomChars, 0))));
    BSTR raw = buffer.release();
    int32_t v = 0;
    const HRESULT status = control_->ReadData(wideId.get(), &raw, dataLen, &v);
    // The string is owned again before check, so it is freed even if check throws, and the bytes
    // come from whatever string the control left.
    buffer.reset(raw); // the control may have replaced the string
    check(status, "ReadData");
    return buffer.bytes();
}

int ControlHost::SendData(const QString& id, const QByteArray& payload)
{
    BStr wideId(id);
    // The lambda captures wideId by reference; wideId stays alive until CallWithPayload returns.
    return CallWithPayload("SendData", payload, [&](BSTR* data, int32_t size, int32_t* v) {
        return control_->SendData(wideId.get(), data, size, v);
    });
}

int ControlHost::SendData2(const QString& id, const QByteArray& payload)
{
    BStr wideId(id);
    return CallWithPayload("SendData2", payload, [&](BSTR* data, int32_t size, int32_t* v) {
        return control_->SendData2(wideId.get(), data, size, v);
    });
}

int ControlHost::SetUserInfo(const QString& id, int infoType, const QByteArray& bytes)
{
    BStr wideId(id);
    // infoType passes through as it is; the bytes travel like any other payload.
    return CallWithPayload("SetUserInfo", bytes, [&](BSTR* data, int32_t size, int32_t* v) {
        return control_->SetUserInfo(wideId.get(), infoType, data, size, v);
    });
}

int ControlHost::EXPIO(const QString& id, int operMode, int operMap, int ioData)
{
    BStr wideId(id);
    int32_t v = 0;
    check(control_->EXPIO(wideId.get(), operMode, operMap, ioData, &v), "EXPIO");
    return v;
}

int ControlHost::PingDTU(const QString& id, int timeOut)
{
    BStr wideId(id);
    int32_t v = 0;
    check(control_->PingDTU(wideId.get(), timeOut, &v), "PingDTU");
    return v;
}

int ControlHost::RemoteSend(const QString& id, const QByteArray& payload, int remoteType)
{
    BStr wideId(id);
    // remoteType comes after the payload and its size, in the control's argument order.
    return CallWithPayload("RemoteSend", payload, [&](BSTR* data, int32_t size, int32_t* v) {
        return control_->RemoteSend(wideId.get(), data, size, remoteType, v);
    });
}

int ControlHost::GetADValue(const QString& id, int channel)
{
    BStr wideId(id);
    int32_t v = 0;
    check(control_->GetADValue(wideId.get(), channel, &v), "GetADValue");
    return v;
}

void ControlHost::RemoteCfg(const QString& id)
{
    BStr wideId(id);
    check(control_->RemoteCfg(wideId.get()), "RemoteCfg");
}

void ControlHost::RemoteUpgrade(const QString& id)
{
    BStr wideId(id);
    check(control_->RemoteUpgrade(wideId.get()), "RemoteUpgrade");
}
