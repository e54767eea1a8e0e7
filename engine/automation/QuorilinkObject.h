#pragma once
#include "engine/Quorilink.h"
#include "engine/automation/IQuorilink.h"
#include "engine/automation/QuorilinkEventFirer.h"

#include "platform/com/ConnectionPoint.h"

namespace qcom {
class DispArgs;
}

// The COM object of the control class Quorilink: IQuorilink (method table
// and dispatch calls), and the connection point of IQuorilinkEvents (one
// sink at a time). It owns the control object and routes the engine's
// events to the host's sink. Created by the class factory; lives in the
// host's loop thread and is called only there.
class QuorilinkObject final : public IQuorilink, public qcom::IConnectionPointContainer {
public:
    QuorilinkObject();

    // IUnknown
    HRESULT QueryInterface(const qcom::IID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // IDispatch
    HRESULT GetTypeInfoCount(uint32_t* count) override;
    HRESULT GetTypeInfo(uint32_t index, qcom::LCID lcid, const qcom::InterfaceDesc** info) override;
    HRESULT GetIDsOfNames(const qcom::IID& riid, char16_t** names, uint32_t count, qcom::LCID lcid,
                          qcom::DISPID* ids) override;
    HRESULT Invoke(qcom::DISPID member, const qcom::IID& riid, qcom::LCID lcid, uint16_t flags,
                   qcom::DISPPARAMS* params, qcom::VARIANT* result, qcom::EXCEPINFO* excepInfo,
                   uint32_t* argErr) override;

    // IQuorilink
    HRESULT StartService(int32_t Port, int32_t* value) override;
    HRESULT StopService(int32_t* value) override;
    HRESULT SendData(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value) override;
    HRESULT ReadData(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value) override;
    HRESULT CloseDTU(BSTR DTUID, int32_t CMD, int32_t* value) override;
    HRESULT CloseAllDTU(int32_t CMD, int32_t* value) override;
    HRESULT GetDTUInfo(BSTR DTUID, BSTR* PhoneNo, BSTR* Protocol, BSTR* Sin_Addr, int32_t* Sin_Port,
                       BSTR* Local_Addr, int32_t* Local_Port, BSTR* Logon_Time, BSTR* Update_Time, int32_t* Status,
                       int32_t* SendCount, int32_t* ReadCount, int32_t* value) override;
    HRESULT GetDTUPosByPhno(BSTR PhoneNo, int32_t* value) override;
    HRESULT GetDTUPosByID(BSTR DTUID, int32_t* value) override;
    HRESULT GetOnlineCount(int32_t* value) override;
    HRESULT DeleteAllDTU(int32_t* value) override;
    HRESULT AddDTU(BSTR DTUID, BSTR PWD, int32_t* value) override;
    HRESULT DeleteDTU(BSTR DTUID, int32_t* value) override;
    HRESULT GetDataLen(BSTR DTUID, int32_t* value) override;
    HRESULT Init(int32_t* value) override;
    HRESULT GetDTUCount(int32_t* value) override;
    HRESULT GetDTUIDByPos(int32_t Pos, BSTR* value) override;
    HRESULT GetLastError(int32_t* value) override;
    HRESULT RemoteSend(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t RemoteType, int32_t* value) override;
    HRESULT RemoteRead(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t RemoteType, int32_t* value) override;
    HRESULT GetRemoteLen(BSTR DTUID, int32_t RemoteType, int32_t* vallue) override;
    HRESULT GetVersion(BSTR* value) override;
    HRESULT SetDataFormat(int32_t DataFormat) override;
    HRESULT RemoteCfg(BSTR DTUID) override;
    HRESULT RemoteUpgrade(BSTR DTUID) override;
    HRESULT IsDTUOnline(BSTR DTUID, VARIANT_BOOL* value) override;
    HRESULT EXPComCtr(BSTR DTUID, int32_t ComId, int32_t Switch, int32_t* value) override;
    HRESULT EXPComSend(BSTR DTUID, int32_t ComId, BSTR* DataBuf, int32_t DataLen, int32_t* valule) override;
    HRESULT EXPIO(BSTR DTUID, int32_t OperMode, int32_t OperMap, int32_t IOData, int32_t* value) override;
    HRESULT EXPDTUDown(BSTR DTUID, int32_t Mode, int32_t* value) override;
    HRESULT SmsCfg(BSTR DTUID) override;
    HRESULT SendData2(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value) override;
    HRESULT DeInit(int32_t* value) override;
    HRESULT PingDTU(BSTR DTUID, int32_t TimeOut, int32_t* value) override;
    HRESULT SetVCOM(BSTR DTUID, int32_t Port, int32_t* value) override;
    HRESULT CfgWriteParam(BSTR DTUID, int32_t CMD, BSTR* DataBuf, int32_t DataLen, int32_t* value) override;
    HRESULT CfgGetParam(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value) override;
    HRESULT CfgReadResult(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value) override;
    HRESULT CfgReset(BSTR DTUID, int32_t* value) override;
    HRESULT GetADValue(BSTR DTUID, int32_t Channel, int32_t* value) override;
    HRESULT SendData3(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value) override;
    HRESULT NetDectect(BSTR HostAddr, int32_t Port) override;
    HRESULT GetPic(BSTR DTUID, int32_t Param) override;
    HRESULT SetUserInfo(BSTR DTUID, int32_t InfoType, BSTR* DataBuf, int32_t DataLen, int32_t* value) override;

    // IConnectionPointContainer
    HRESULT FindConnectionPoint(const qcom::IID& iid, qcom::IConnectionPoint** point) override;

    TQuorilink& control() { return control_; }

private:
    ~QuorilinkObject();
    // The engine, or an error (the call then fails) before Init.
    TDataCenter& engine();
    HRESULT dispatchCall(qcom::DISPID member, const qcom::DispArgs& args, qcom::VARIANT* result);
    // The engine code that fired an event is still on the stack while the
    // host's handler runs: the last Release there frees the object only
    // once the loop is back in control.
    void destroyWhenSafe();

    qcom::RefCount refs_;
    bool destroyPending_ = false;
    qcom::ConnectionPoint events_{this, DIID_IQuorilinkEvents, 1};
    QuorilinkEventFirer firer_{events_, control_};
    // Declared last so it goes first: nothing it does on the way out can
    // reach a sink that is already gone.
    TQuorilink control_;
};
