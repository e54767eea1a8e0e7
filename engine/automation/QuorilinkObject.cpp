/*
 * Implements the scripting object a host holds for one control, covering IUnknown, IDispatch and
 * the connection-point container. Invoke checks each call against the interface table, and
 * dispatchCall unpacks the arguments and calls the matching typed method. Each method runs its
 * body through guarded, so an exception becomes a failed status with error information. Most
 * methods reach the engine through engine(), which throws when the control has none. Events go the
 * other way through firer_, which the control receives at construction and loses in the
 * destructor, and the object's deletion is put off while a host handler runs.
 */
#include "engine/automation/QuorilinkObject.h"
#include "engine/automation/DataFormats.h"
#include "engine/automation/QuorilinkServer.h"
#include "engine/automation/QuorilinkTypeLib.h"

#include "engine/DataCenter.h"
#include "engine/protocol/LinkProtocol.h"

#include "platform/com/DispArgs.h"
#include "platform/com/ErrorInfo.h"

#include <QTimer>
#include <algorithm>
#include <new>
#include <stdexcept>

using namespace qcom;
using DataFormats::textIn;
namespace M = QuorilinkDispId;

namespace {

// Source name attached to every error record that guarded sets.
const QString kSource = QString::fromLatin1(kQuorilinkProgId);

// A method that needs the engine, called before Init or after DeInit.
class NotInitialised : public std::runtime_error {
public:
    // Thrown by engine() when the control has no engine; guarded reports it as E_FAIL with this
    // text as the description.
    NotInitialised() : std::runtime_error("ActiveX控件未初始化") {}
};

// Runs a method body: an exception becomes a failed status with error
// information for the caller, and the body has written no value.
template <class Body>
HRESULT guarded(Body&& body) noexcept
{
    // The catch order matters: bad_alloc comes before its base std::exception so it maps to
    // E_OUTOFMEMORY and not E_FAIL, and anything not derived from std::exception gives
    // E_UNEXPECTED.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        setErrorInfo(kSource, QStringLiteral("out of memory"));
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        setErrorInfo(kSource, QString::fromUtf8(e.what()));
        return E_FAIL;
    } catch (...) {
        setErrorInfo(kSource, QStringLiteral("unknown failure"));
        return E_UNEXPECTED;
    }
}

// DeInit from a handler would free the engine while the code that fired
// the event still runs in it.
class InsideEvent : public std::runtime_error {
public:
    // Thrown by DeInit when firer_ reports a running handler; the host sees E_FAIL with this text.
    InsideEvent() : std::runtime_error("DeInit cannot run inside an event handler") {}
};

// SetUserInfo: types above this succeed without a value.
constexpr int32_t kLastUserInfoType = 10;

// PingDTU: seconds per attempt.
int pingSeconds(int32_t timeOut) { return std::max(timeOut / 4, 1); }

// Hands back a method's integer value.
HRESULT setValue(int32_t* value, int32_t v)
{
    *value = v;
    // Each caller checks its value pointer for null before calling, so this write never goes
    // through null.
    return S_OK;
}

} // namespace

// The firer is connected first, so anything the control reports from now on reaches the host's
// sinks; objectCreated counts this object with the server.
QuorilinkObject::QuorilinkObject()
{
    control_.setEvents(&firer_);
    QuorilinkServer::objectCreated();
}

QuorilinkObject::~QuorilinkObject()
{
    // Events are cut off before DeInit, so the engine's teardown reports nothing to the host while
    // the object is going away; only then are the sinks disconnected and the server told.
    control_.setEvents(nullptr);
    control_.DeInit();
    events_.disconnectAll();
    QuorilinkServer::objectDestroyed();
}

TDataCenter& QuorilinkObject::engine()
{
    // A null engine means Init has not run or DeInit already has. Most methods call this before
    // they check their pointers, so an uninitialised control fails with E_FAIL even when the out
    // pointer is null.
    TDataCenter* e = control_.engine();
    if (!e)
        throw NotInitialised();
    return *e;
}

// ------------------------------------------------------------- IUnknown

HRESULT QuorilinkObject::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    // IUnknown, IDispatch and IQuorilink all answer with the same IQuorilink pointer, so every
    // identity query yields one address.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IQuorilink)
        *object = static_cast<IQuorilink*>(this);
    else if (iid == IID_IConnectionPointContainer)
        *object = static_cast<IConnectionPointContainer*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Each successful query adds one reference for the caller to release.
    AddRef();
    return S_OK;
}

uint32_t QuorilinkObject::AddRef() { return refs_.add(); }

uint32_t QuorilinkObject::Release()
{
    // The count is kept in a local because destroyWhenSafe may delete this before the return.
    const uint32_t n = refs_.release();
    if (n == 0)
        destroyWhenSafe();
    return n;
}

// Deleting while a handler runs would free the control and firer that the firing code is still
// inside. In that case deletion is retried on a later loop turn through a zero-delay timer, and
// destroyPending_ stops a second drop to zero from queuing another timer.
void QuorilinkObject::destroyWhenSafe()
{
    if (!firer_.insideEvent()) {
        delete this;
        return;
    }
    if (destroyPending_)
        return;
    destroyPending_ = true;
    QTimer::singleShot(0, [this] {
        destroyPending_ = false;
        // If the count is above zero again, the object lives on and a later Release to zero starts
        // over; if a handler is still running, destroyWhenSafe queues another turn.
        if (refs_.value() == 0) // a handler may have taken a new reference
            destroyWhenSafe();
    });
}

// ------------------------------------------------------------ IDispatch

HRESULT QuorilinkObject::GetTypeInfoCount(uint32_t* count)
{
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT QuorilinkObject::GetTypeInfo(uint32_t index, LCID, const InterfaceDesc** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    // Only one type description exists, at index 0.
    if (index != 0)
        return DISP_E_BADINDEX;
    *info = &quorilinkInterface();
    return S_OK;
}

HRESULT QuorilinkObject::GetIDsOfNames(const IID& riid, char16_t** names, uint32_t count, LCID, DISPID* ids)
{
    // IDispatch requires IID_NULL here, so any other interface ID is refused.
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    return getIDsOfNames(quorilinkInterface(), names, count, ids);
}

HRESULT QuorilinkObject::Invoke(DISPID member, const IID& riid, LCID, uint16_t flags, DISPPARAMS* params,
                                VARIANT* result, EXCEPINFO* excepInfo, uint32_t* argErr)
{
    DispArgs args;
    // A call that does not fit the interface table returns here, before any method runs or error
    // information is cleared.
    const HRESULT status = args.prepare(quorilinkInterface(), member, riid, flags, params, argErr);
    if (FAILED(status))
        return status;
    // Clears error information left by an earlier call, so any record present afterwards comes
    // from this call.
    clearErrorInfo();
    return finishInvoke(dispatchCall(member, args, result), excepInfo);
}

// One case per method: unpack the arguments, call the method, hand its
// value back when it succeeded.
HRESULT QuorilinkObject::dispatchCall(DISPID member, const DispArgs& a, VARIANT* result)
{
    // v collects the result of every integer-valued method, and done copies it into result only on
    // success, so a failed call sets no result here.
    int32_t v = 0;
    HRESULT hr = E_UNEXPECTED;
    auto done = [&](HRESULT status) {
        if (SUCCEEDED(status))
            setResultI4(result, v);
        return status;
    };
    switch (member) {
    case M::StartService: return done(StartService(a.i4(0), &v));
    case M::StopService: return done(StopService(&v));
    case M::SendData: return done(SendData(a.bstr(0), a.bstrRef(1), a.i4(2), &v));
    case M::ReadData: return done(ReadData(a.bstr(0), a.bstrRef(1), a.i4(2), &v));
    case M::CloseDTU: return done(CloseDTU(a.bstr(0), a.i4(1), &v));
    case M::CloseAllDTU: return done(CloseAllDTU(a.i4(0), &v));
    case M::GetDTUInfo:
        return done(GetDTUInfo(a.bstr(0), a.bstrRef(1), a.bstrRef(2), a.bstrRef(3), a.i4Ref(4), a.bstrRef(5),
                               a.i4Ref(6), a.bstrRef(7), a.bstrRef(8), a.i4Ref(9), a.i4Ref(10), a.i4Ref(11), &v));
    case M::GetDTUPosByPhno: return done(GetDTUPosByPhno(a.bstr(0), &v));
    case M::GetDTUPosByID: return done(GetDTUPosByID(a.bstr(0), &v));
    case M::GetOnlineCount: return done(GetOnlineCount(&v));
    case M::DeleteAllDTU: return done(DeleteAllDTU(&v));
    case M::AddDTU: return done(AddDTU(a.bstr(0), a.bstr(1), &v));
    case M::DeleteDTU: return done(DeleteDTU(a.bstr(0), &v));
    case M::GetDataLen: return done(GetDataLen(a.bstr(0), &v));
    case M::Init: return done(Init(&v));
    case M::GetDTUCount: return done(GetDTUCount(&v));
    // String-valued methods fill their own BSTR, which is handed to result only when the call
    // succeeded.
    case M::GetDTUIDByPos: {
        BSTR text = nullptr;
        hr = GetDTUIDByPos(a.i4(0), &text);
        if (SUCCEEDED(hr))
            setResultBStr(result, text);
        return hr;
    }
    case M::GetLastError: return done(GetLastError(&v));
    case M::RemoteSend: return done(RemoteSend(a.bstr(0), a.bstrRef(1), a.i4(2), a.i4(3), &v));
    case M::RemoteRead: return done(RemoteRead(a.bstr(0), a.bstrRef(1), a.i4(2), a.i4(3), &v));
    case M::GetRemoteLen: return done(GetRemoteLen(a.bstr(0), a.i4(1), &v));
    case M::GetVersion: {
        BSTR text = nullptr;
        hr = GetVersion(&text);
        if (SUCCEEDED(hr))
            setResultBStr(result, text);
        return hr;
    }
    // These methods return no value, so their status is passed on and result is left alone.
    case M::SetDataFormat: return SetDataFormat(a.i4(0));
    case M::RemoteCfg: return RemoteCfg(a.bstr(0));
    case M::RemoteUpgrade: return RemoteUpgrade(a.bstr(0));
    // Any nonzero VARIANT_BOOL counts as true and is normalised to a bool for the result.
    case M::IsDTUOnline: {
        VARIANT_BOOL online = VARIANT_FALSE;
        hr = IsDTUOnline(a.bstr(0), &online);
        if (SUCCEEDED(hr))
            setResultBool(result, online != VARIANT_FALSE);
        return hr;
    }
    case M::EXPComCtr: return done(EXPComCtr(a.bstr(0), a.i4(1), a.i4(2), &v));
    case M::EXPComSend: return done(EXPComSend(a.bstr(0), a.i4(1), a.bstrRef(2), a.i4(3), &v));
    case M::EXPIO: return done(EXPIO(a.bstr(0), a.i4(1), a.i4(2), a.i4(3), &v));
    case M::EXPDTUDown: return done(EXPDTUDown(a.bstr(0), a.i4(1), &v));
    case M::SmsCfg: return SmsCfg(a.bstr(0));
    case M::SendData2: return done(SendData2(a.bstr(0), a.bstrRef(1), a.i4(2), &v));
    case M::DeInit: return done(DeInit(&v));
    case M::PingDTU: return done(PingDTU(a.bstr(0), a.i4(1), &v));
    case M::SetVCOM: return done(SetVCOM(a.bstr(0), a.i4(1), &v));
    case M::CfgWriteParam: return done(CfgWriteParam(a.bstr(0), a.i4(1), a.bstrRef(2), a.i4(3), &v));
    case M::CfgGetParam: return done(CfgGetParam(a.bstr(0), a.bstrRef(1), a.i4(2), &v));
    case M::CfgReadResult: return done(CfgReadResult(a.bstr(0), a.bstrRef(1), a.i4(2), &v));
    case M::CfgReset: return done(CfgReset(a.bstr(0), &v));
    case M::GetADValue: return done(GetADValue(a.bstr(0), a.i4(1), &v));
    case M::SendData3: return done(SendData3(a.bstr(0), a.bstrRef(1), a.i4(2), &v));
    case M::NetDectect: return NetDectect(a.bstr(0), a.i4(1));
    case M::GetPic: return GetPic(a.bstr(0), a.i4(1));
    // For a type above kLastUserInfoType, SetUserInfo returns S_OK without writing v, so no
    // integer result is set: type 11 succeeds with no value, while type 10 goes through done.
    // Reading a.i4(1) again yields the same argument the method saw.
    case M::SetUserInfo:
        hr = SetUserInfo(a.bstr(0), a.i4(1), a.bstrRef(2), a.i4(3), &v);
        if (a.i4(1) > kLastUserInfoType)
            return hr; // succeeded without a value
        return done(hr);
    }
    // Reached only for a member that prepare accepted but no case handles.
    return DISP_E_MEMBERNOTFOUND; // the table and this switch disagree
}

// ---------------------------------------------------- IConnectionPointContainer

HRESULT QuorilinkObject::FindConnectionPoint(const IID& iid, IConnectionPoint** point)
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    // Only the IQuorilinkEvents source interface is offered; the point handed out is the member
    // events_, and the reference below is taken on it for the caller.
    if (iid != DIID_IQuorilinkEvents)
        return CONNECT_E_NOCONNECTION;
    *point = &events_;
    events_.AddRef();
    return S_OK;
}

// ------------------------------------------------------ life cycle

HRESULT QuorilinkObject::Init(int32_t* value)
{
    // Init needs no engine, so it skips engine() and only checks the pointer.
    return guarded([&] {
        if (!value)
            return E_POINTER;
        return setValue(value, control_.Init());
    });
}

HRESULT QuorilinkObject::StartService(int32_t Port, int32_t* value)
{
    return guarded([&] {
        if (!value)
            return E_POINTER;
        return setValue(value, control_.StartService(Port));
    });
}

HRESULT QuorilinkObject::StopService(int32_t* value)
{
    return guarded([&] {
        if (!value)
            return E_POINTER;
        return setValue(value, control_.StopService());
    });
}

HRESULT QuorilinkObject::DeInit(int32_t* value)
{
    return guarded([&] {
        if (!value)
            return E_POINTER;
        // The pointer check comes first, so a null value gives E_POINTER even inside an event;
        // nested handlers count too, since insideEvent tests the depth.
        if (firer_.insideEvent())
            throw InsideEvent();
        return setValue(value, control_.DeInit());
    });
}

HRESULT QuorilinkObject::GetVersion(BSTR* value)
{
    return guarded([&] {
        if (!value)
            return E_POINTER;
        *value = allocBStr(TQuorilink::GetVersion());
        return S_OK;
    });
}

HRESULT QuorilinkObject::SmsCfg(BSTR)
{
    // The argument is ignored and no engine is required.
    return guarded([&] {
        control_.SmsCfg();
        return S_OK;
    });
}

// ------------------------------------------------------------ registry

HRESULT QuorilinkObject::AddDTU(BSTR DTUID, BSTR PWD, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        return setValue(value, e.RegisterDTU(textIn(DTUID), textIn(PWD)));
    });
}

HRESULT QuorilinkObject::DeleteDTU(BSTR DTUID, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        return setValue(value, e.RemoveDTU(textIn(DTUID)));
    });
}

HRESULT QuorilinkObject::DeleteAllDTU(int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        // RemoveAllDTUs returns nothing here, so the value is always 0.
        e.RemoveAllDTUs();
        return setValue(value, 0);
    });
}

HRESULT QuorilinkObject::GetDTUCount(int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        return setValue(value, e.CountDTUs());
    });
}

HRESULT QuorilinkObject::GetOnlineCount(int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        return setValue(value, e.CountOnline());
    });
}

HRESULT QuorilinkObject::GetDTUPosByID(BSTR DTUID, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        return setValue(value, e.IndexOfDTU(textIn(DTUID)));
    });
}

HRESULT QuorilinkObject::GetDTUPosByPhno(BSTR PhoneNo, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        return setValue(value, e.IndexOfPhone(textIn(PhoneNo)));
    });
}

HRESULT QuorilinkObject::GetDTUIDByPos(int32_t Pos, BSTR* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        *value = DataFormats::textOut(e.IDAt(Pos)).release();
        return S_OK;
    });
}

HRESULT QuorilinkObject::IsDTUOnline(BSTR DTUID, VARIANT_BOOL* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        *value = e.IsOnline(textIn(DTUID)) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT QuorilinkObject::GetDTUInfo(BSTR DTUID, BSTR* PhoneNo, BSTR* Protocol, BSTR* Sin_Addr, int32_t* Sin_Port,
                                    BSTR* Local_Addr, int32_t* Local_Port, BSTR* Logon_Time, BSTR* Update_Time,
                                    int32_t* Status, int32_t* SendCount, int32_t* ReadCount, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        // All twelve out pointers are checked before anything is written, so a single null one
        // leaves every argument untouched.
        if (!PhoneNo || !Protocol || !Sin_Addr || !Sin_Port || !Local_Addr || !Local_Port || !Logon_Time
            || !Update_Time || !Status || !SendCount || !ReadCount || !value)
            return E_POINTER;
        DTUInfo info;
        // All six strings are built into owning holders before any is released. If building one
        // throws, the ones already made are freed and no out argument has been written.
        const int found = e.GetDTUInfo(textIn(DTUID), info);
        // The texts are written either way (empty for an unknown DTU), the
        // numbers only for a registered one. Out arguments: what the host's
        // storage held is not ours, neither read nor freed.
        BStr texts[] = {DataFormats::textOut(info.PhoneNo), DataFormats::textOut(info.Protocol), BStr(info.Sin_Addr),
                        BStr(info.Local_Addr),           BStr(info.Logon_Time),                BStr(info.Update_Time)};
        *PhoneNo = texts[0].release();
        *Protocol = texts[1].release();
        *Sin_Addr = texts[2].release();
        *Local_Addr = texts[3].release();
        *Logon_Time = texts[4].release();
        *Update_Time = texts[5].release();
        // found also becomes the value; when it is not 0, the host's integers keep whatever they
        // held.
        if (found == 0) {
            *Sin_Port = info.Sin_Port;
            *Local_Port = info.Local_Port;
            *Status = info.Status;
            *SendCount = info.SendCount;
            *ReadCount = info.ReadCount;
        }
        return setValue(value, found);
    });
}

HRESULT QuorilinkObject::GetLastError(int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        return setValue(value, e.LastError());
    });
}

HRESULT QuorilinkObject::SetDataFormat(int32_t DataFormat)
{
    // The engine's format is read again by each later send and read here, so a change applies from
    // the next call.
    return guarded([&] {
        engine().DataFormat = DataFormat; // unchecked: other values carry nothing
        return S_OK;
    });
}

HRESULT QuorilinkObject::SetUserInfo(BSTR DTUID, int32_t InfoType, BSTR* DataBuf, int32_t DataLen, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        // This check runs after engine() and before the pointer checks, so types above the limit
        // succeed even with a null DataBuf or value.
        if (InfoType > kLastUserInfoType)
            return S_OK;
        if (!DataBuf || !value)
            return E_POINTER;
        // The page is text the host wrote; the other types are taken raw.
        const QByteArray text = InfoType == 2 ? textIn(*DataBuf) : DataFormats::rawBytes(*DataBuf, DataLen);
        return setValue(value, e.SetUserInfo(textIn(DTUID), InfoType, text));
    });
}

// ------------------------------------------------------------ user data

namespace {

// SendData, SendData2, SendData3: the payload in the data format; in hex
// the length is the number of pairs.
template <class Send>
HRESULT sendData(TDataCenter& e, BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value, Send send)
{
    // Null pointers are refused before the payload is decoded.
    if (!DataBuf || !value)
        return E_POINTER;
    const QByteArray payload = DataFormats::payloadIn(*DataBuf, e.DataFormat, DataLen);
    // In hex, the length sent is the decoded byte count, so three pairs go out with length 3
    // whatever DataLen said. In any other format, DataLen is passed through as given.
    const int length = e.DataFormat == dfHex ? int(payload.size()) : DataLen;
    // send is a member pointer, which lets SendData, SendData2 and SendData3 share this body.
    return setValue(value, (e.*send)(textIn(DTUID), payload, length));
}

} // namespace

HRESULT QuorilinkObject::SendData(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value)
{
    return guarded([&] { return sendData(engine(), DTUID, DataBuf, DataLen, value, &TDataCenter::SendToDTU); });
}

HRESULT QuorilinkObject::SendData2(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value)
{
    return guarded([&] { return sendData(engine(), DTUID, DataBuf, DataLen, value, &TDataCenter::SendToDTU2); });
}

HRESULT QuorilinkObject::SendData3(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value)
{
    return guarded([&] { return sendData(engine(), DTUID, DataBuf, DataLen, value, &TDataCenter::SendToDTU3); });
}

HRESULT QuorilinkObject::ReadData(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!DataBuf || !value)
            return E_POINTER;
        QByteArray taken;
        DataFormats::IdRoom room;
        const int status = e.TakePendingData(DataFormats::lookupId(DTUID, room), DataLen, taken);
        // Only status 0 writes DataBuf; any other status leaves the host's string as it was.
        if (status == 0) {
            // Nothing pending (or nothing taken): an empty string, whatever
            // the format.
            if (taken.isEmpty())
                DataFormats::replace(DataBuf, BStr(QString()));
            else
                DataFormats::deliver(DataBuf, taken, e.DataFormat);
        }
        return setValue(value, status);
    });
}

HRESULT QuorilinkObject::GetDataLen(BSTR DTUID, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        DataFormats::IdRoom room;
        return setValue(value, e.PendingDataLen(DataFormats::lookupId(DTUID, room)));
    });
}

HRESULT QuorilinkObject::CloseDTU(BSTR DTUID, int32_t, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        // The second argument is ignored; CloseLink gets only the ID.
        return setValue(value, e.CloseLink(textIn(DTUID)));
    });
}

HRESULT QuorilinkObject::CloseAllDTU(int32_t, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        // The argument is ignored; CloseAllLinks takes none.
        return setValue(value, e.CloseAllLinks());
    });
}

HRESULT QuorilinkObject::PingDTU(BSTR DTUID, int32_t TimeOut, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        // pingSeconds divides TimeOut by four with a floor of one: 10 gives 2 seconds per attempt,
        // and 3 or any negative value gives 1.
        return setValue(value, e.StartPing(textIn(DTUID), pingSeconds(TimeOut)));
    });
}

// ------------------------------------------------------- remote channel

HRESULT QuorilinkObject::RemoteSend(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t RemoteType, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!DataBuf || !value)
            return E_POINTER;
        const QByteArray payload = DataFormats::payloadIn(*DataBuf, e.DataFormat, DataLen);
        // Unlike sendData, this passes DataLen as given, even in hex.
        return setValue(value, e.SendRemote(textIn(DTUID), payload, RemoteType, DataLen));
    });
}

HRESULT QuorilinkObject::RemoteRead(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t RemoteType, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!DataBuf || !value)
            return E_POINTER;
        QByteArray taken;
        // The same reply store serves CfgReadResult, which asks with rtConfig.
        const int status = e.TakeRemoteReply(textIn(DTUID), RemoteType, DataLen, taken);
        // Nothing stored: nothing written in binary, an empty string as text.
        if (status == 0)
            DataFormats::deliver(DataBuf, taken, e.DataFormat);
        return setValue(value, status);
    });
}

HRESULT QuorilinkObject::GetRemoteLen(BSTR DTUID, int32_t RemoteType, int32_t* vallue)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!vallue)
            return E_POINTER;
        return setValue(vallue, e.RemoteReplyLen(textIn(DTUID), RemoteType));
    });
}

HRESULT QuorilinkObject::RemoteCfg(BSTR DTUID)
{
    return guarded([&] {
        // Called only for its check: without an engine this throws and RemoteCfg fails with
        // E_FAIL.
        engine();
        control_.RemoteCfg(textIn(DTUID));
        return S_OK;
    });
}

HRESULT QuorilinkObject::RemoteUpgrade(BSTR DTUID)
{
    return guarded([&] {
        // Called only for its check, as in RemoteCfg.
        engine();
        control_.RemoteUpgrade(textIn(DTUID));
        return S_OK;
    });
}

HRESULT QuorilinkObject::EXPComCtr(BSTR DTUID, int32_t ComId, int32_t Switch, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        return setValue(value, e.EXPComCtr(textIn(DTUID), ComId, Switch));
    });
}

HRESULT QuorilinkObject::EXPComSend(BSTR DTUID, int32_t ComId, BSTR* DataBuf, int32_t DataLen, int32_t* valule)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!DataBuf || !valule)
            return E_POINTER;
        const QByteArray payload = DataFormats::payloadIn(*DataBuf, e.DataFormat, DataLen);
        // The decoded payload goes out with no separate length, so its own size is the length
        // sent.
        return setValue(valule, e.EXPComSend(textIn(DTUID), ComId, payload));
    });
}

HRESULT QuorilinkObject::EXPIO(BSTR DTUID, int32_t OperMode, int32_t OperMap, int32_t IOData, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        return setValue(value, e.EXPIO(textIn(DTUID), OperMode, OperMap, IOData));
    });
}

HRESULT QuorilinkObject::EXPDTUDown(BSTR DTUID, int32_t Mode, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        return setValue(value, e.EXPDTUDown(textIn(DTUID), Mode));
    });
}

HRESULT QuorilinkObject::GetADValue(BSTR DTUID, int32_t, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        // The second argument is ignored; the engine is asked by ID only.
        return setValue(value, e.GetADValue(textIn(DTUID)));
    });
}

HRESULT QuorilinkObject::CfgWriteParam(BSTR DTUID, int32_t CMD, BSTR* DataBuf, int32_t DataLen, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!DataBuf || !value)
            return E_POINTER;
        // The buffer is taken raw for DataLen bytes and is not decoded by the data format.
        return setValue(value, e.CfgWriteParam(textIn(DTUID), CMD, DataFormats::rawBytes(*DataBuf, DataLen)));
    });
}

HRESULT QuorilinkObject::CfgGetParam(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!DataBuf || !value)
            return E_POINTER;
        return setValue(value, e.CfgGetParam(textIn(DTUID), DataFormats::rawBytes(*DataBuf, DataLen)));
    });
}

HRESULT QuorilinkObject::CfgReadResult(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!DataBuf || !value)
            return E_POINTER;
        QByteArray taken;
        // This reads the same store as RemoteRead with the configuration type. On status 0 the
        // bytes are written into the host's existing string instead of a new one.
        const int status = e.TakeRemoteReply(textIn(DTUID), rtConfig, DataLen, taken);
        if (status == 0)
            DataFormats::writeInPlace(*DataBuf, taken); // raw, whatever the data format
        return setValue(value, status);
    });
}

HRESULT QuorilinkObject::CfgReset(BSTR DTUID, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        return setValue(value, e.CfgReset(textIn(DTUID)));
    });
}

// --------------------------------------------- probe, bridge, camera

HRESULT QuorilinkObject::NetDectect(BSTR HostAddr, int32_t Port)
{
    return guarded([&] {
        engine().ProbeCenter(toQString(HostAddr), Port); // throws without the running service
        return S_OK;
    });
}

HRESULT QuorilinkObject::SetVCOM(BSTR DTUID, int32_t Port, int32_t* value)
{
    return guarded([&] {
        TDataCenter& e = engine();
        if (!value)
            return E_POINTER;
        // Port is passed through unchecked.
        return setValue(value, e.OpenVirtualCom(textIn(DTUID), Port));
    });
}

HRESULT QuorilinkObject::GetPic(BSTR DTUID, int32_t)
{
    return guarded([&] {
        // The second argument is ignored, and the method reports S_OK once the engine call
        // returns.
        engine().GetPic(textIn(DTUID));
        return S_OK;
    });
}
