#pragma once
#include "engine/automation/QuorilinkIds.h"
#include "platform/com/Dispatch.h"

#include <cstdint>

// The dual interface of the control, in its method-table order. Every
// method returns a call status; the value of a method, when it has one,
// comes last as an out pointer and is written only on success. DataBuf
// arguments are the host's strings by reference (read, or written in place
// as each method says); where ReadData or RemoteRead in text or hex hand
// back a new string, the string the pointer held is freed, so it must be
// null or one the host owns. GetDTUInfo's texts are output-only strings:
// what their pointers held is neither read nor freed, and each gets a new
// string the host then owns.
class IQuorilink : public qcom::IDispatch {
public:
    static constexpr qcom::IID iid = IID_IQuorilink;

    using HRESULT = qcom::HRESULT;
    using BSTR = qcom::BSTR;
    using VARIANT_BOOL = qcom::VARIANT_BOOL;

    virtual HRESULT StartService(int32_t Port, int32_t* value) = 0;
    virtual HRESULT StopService(int32_t* value) = 0;
    virtual HRESULT SendData(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value) = 0;
    virtual HRESULT ReadData(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value) = 0;
    virtual HRESULT CloseDTU(BSTR DTUID, int32_t CMD, int32_t* value) = 0;
    virtual HRESULT CloseAllDTU(int32_t CMD, int32_t* value) = 0;
    virtual HRESULT GetDTUInfo(BSTR DTUID, BSTR* PhoneNo, BSTR* Protocol, BSTR* Sin_Addr, int32_t* Sin_Port,
                               BSTR* Local_Addr, int32_t* Local_Port, BSTR* Logon_Time, BSTR* Update_Time,
                               int32_t* Status, int32_t* SendCount, int32_t* ReadCount, int32_t* value) = 0;
    virtual HRESULT GetDTUPosByPhno(BSTR PhoneNo, int32_t* value) = 0;
    virtual HRESULT GetDTUPosByID(BSTR DTUID, int32_t* value) = 0;
    virtual HRESULT GetOnlineCount(int32_t* value) = 0;
    virtual HRESULT DeleteAllDTU(int32_t* value) = 0;
    virtual HRESULT AddDTU(BSTR DTUID, BSTR PWD, int32_t* value) = 0;
    virtual HRESULT DeleteDTU(BSTR DTUID, int32_t* value) = 0;
    virtual HRESULT GetDataLen(BSTR DTUID, int32_t* value) = 0;
    virtual HRESULT Init(int32_t* value) = 0;
    virtual HRESULT GetDTUCount(int32_t* value) = 0;
    virtual HRESULT GetDTUIDByPos(int32_t Pos, BSTR* value) = 0;
    virtual HRESULT GetLastError(int32_t* value) = 0;
    virtual HRESULT RemoteSend(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t RemoteType, int32_t* value) = 0;
    virtual HRESULT RemoteRead(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t RemoteType, int32_t* value) = 0;
    virtual HRESULT GetRemoteLen(BSTR DTUID, int32_t RemoteType, int32_t* vallue) = 0;
    virtual HRESULT GetVersion(BSTR* value) = 0;
    virtual HRESULT SetDataFormat(int32_t DataFormat) = 0;
    virtual HRESULT RemoteCfg(BSTR DTUID) = 0;
    virtual HRESULT RemoteUpgrade(BSTR DTUID) = 0;
    virtual HRESULT IsDTUOnline(BSTR DTUID, VARIANT_BOOL* value) = 0;
    virtual HRESULT EXPComCtr(BSTR DTUID, int32_t ComId, int32_t Switch, int32_t* value) = 0;
    virtual HRESULT EXPComSend(BSTR DTUID, int32_t ComId, BSTR* DataBuf, int32_t DataLen, int32_t* valule) = 0;
    virtual HRESULT EXPIO(BSTR DTUID, int32_t OperMode, int32_t OperMap, int32_t IOData, int32_t* value) = 0;
    virtual HRESULT EXPDTUDown(BSTR DTUID, int32_t Mode, int32_t* value) = 0;
    virtual HRESULT SmsCfg(BSTR DTUID) = 0;
    virtual HRESULT SendData2(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value) = 0;
    virtual HRESULT DeInit(int32_t* value) = 0;
    virtual HRESULT PingDTU(BSTR DTUID, int32_t TimeOut, int32_t* value) = 0;
    virtual HRESULT SetVCOM(BSTR DTUID, int32_t Port, int32_t* value) = 0;
    virtual HRESULT CfgWriteParam(BSTR DTUID, int32_t CMD, BSTR* DataBuf, int32_t DataLen, int32_t* value) = 0;
    virtual HRESULT CfgGetParam(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value) = 0;
    virtual HRESULT CfgReadResult(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value) = 0;
    virtual HRESULT CfgReset(BSTR DTUID, int32_t* value) = 0;
    virtual HRESULT GetADValue(BSTR DTUID, int32_t Channel, int32_t* value) = 0;
    virtual HRESULT SendData3(BSTR DTUID, BSTR* DataBuf, int32_t DataLen, int32_t* value) = 0;
    virtual HRESULT NetDectect(BSTR HostAddr, int32_t Port) = 0;
    virtual HRESULT GetPic(BSTR DTUID, int32_t Param) = 0;
    virtual HRESULT SetUserInfo(BSTR DTUID, int32_t InfoType, BSTR* DataBuf, int32_t DataLen, int32_t* value) = 0;

protected:
    ~IQuorilink() = default;
};
