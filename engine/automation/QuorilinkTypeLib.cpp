/*
 * Describes the control's type library as constant tables: each IQuorilink method and each
 * IQuorilinkEvents event is a row giving its dispatch identifier, its name and its typed, directed
 * parameters. The two interface descriptions point at these tables, the class description joins
 * them, and the library description gathers both interfaces and the one class. All of it is
 * constexpr, so nothing is built at run time and no call order is needed before use. The accessors
 * at the end hand out references to these objects, and the server's registration reads the class
 * and the library through them.
 */
#include "engine/automation/QuorilinkTypeLib.h"
#include "engine/automation/QuorilinkIds.h"

using namespace qcom;

namespace {

namespace M = QuorilinkDispId;
namespace E = QuorilinkEventId;

// Interface order (the method table's order); the value argument keeps the
// names hosts already know, "vallue" and "valule" included.
constexpr MemberDesc kMethods[] = {
    method(M::StartService, "StartService", {in("Port", VT_I4), retval("value", VT_I4)}),
    method(M::StopService, "StopService", {retval("value", VT_I4)}),
    method(M::SendData, "SendData",
           {in("DTUID", VT_BSTR), inRef("DataBuf", VT_BSTR), in("DataLen", VT_I4), retval("value", VT_I4)}),
    method(M::ReadData, "ReadData",
           {in("DTUID", VT_BSTR), inRef("DataBuf", VT_BSTR), in("DataLen", VT_I4), retval("value", VT_I4)}),
    method(M::CloseDTU, "CloseDTU", {in("DTUID", VT_BSTR), in("CMD", VT_I4), retval("value", VT_I4)}),
    method(M::CloseAllDTU, "CloseAllDTU", {in("CMD", VT_I4), retval("value", VT_I4)}),
    method(M::GetDTUInfo, "GetDTUInfo",
           {in("DTUID", VT_BSTR), out("PhoneNo", VT_BSTR), out("Protocol", VT_BSTR), out("Sin_Addr", VT_BSTR),
            out("Sin_Port", VT_I4), out("Local_Addr", VT_BSTR), out("Local_Port", VT_I4), out("Logon_Time", VT_BSTR),
            out("Update_Time", VT_BSTR), out("Status", VT_I4), out("SendCount", VT_I4), out("ReadCount", VT_I4),
            retval("value", VT_I4)}),
    method(M::GetDTUPosByPhno, "GetDTUPosByPhno", {in("PhoneNo", VT_BSTR), retval("value", VT_I4)}),
    method(M::GetDTUPosByID, "GetDTUPosByID", {in("DTUID", VT_BSTR), retval("value", VT_I4)}),
    method(M::GetOnlineCount, "GetOnlineCount", {retval("value", VT_I4)}),
    method(M::DeleteAllDTU, "DeleteAllDTU", {retval("value", VT_I4)}),
    method(M::AddDTU, "AddDTU", {in("DTUID", VT_BSTR), in("PWD", VT_BSTR), retval("value", VT_I4)}),
    method(M::DeleteDTU, "DeleteDTU", {in("DTUID", VT_BSTR), retval("value", VT_I4)}),
    method(M::GetDataLen, "GetDataLen", {in("DTUID", VT_BSTR), retval("value", VT_I4)}),
    method(M::Init, "Init", {retval("value", VT_I4)}),
    method(M::GetDTUCount, "GetDTUCount", {retval("value", VT_I4)}),
    method(M::GetDTUIDByPos, "GetDTUIDByPos", {in("Pos", VT_I4), retval("value", VT_BSTR)}),
    method(M::GetLastError, "GetLastError", {retval("value", VT_I4)}),
    method(M::RemoteSend, "RemoteSend",
           {in("DTUID", VT_BSTR), inRef("DataBuf", VT_BSTR), in("DataLen", VT_I4), in("RemoteType", VT_I4),
            retval("value", VT_I4)}),
    method(M::RemoteRead, "RemoteRead",
           {in("DTUID", VT_BSTR), inRef("DataBuf", VT_BSTR), in("DataLen", VT_I4), in("RemoteType", VT_I4),
            retval("value", VT_I4)}),
    method(M::GetRemoteLen, "GetRemoteLen", {in("DTUID", VT_BSTR), in("RemoteType", VT_I4), retval("vallue", VT_I4)}),
    method(M::GetVersion, "GetVersion", {retval("value", VT_BSTR)}),
    method(M::SetDataFormat, "SetDataFormat", {in("DataFormat", VT_I4)}),
    method(M::RemoteCfg, "RemoteCfg", {in("DTUID", VT_BSTR)}),
    method(M::RemoteUpgrade, "RemoteUpgrade", {in("DTUID", VT_BSTR)}),
    method(M::IsDTUOnline, "IsDTUOnline", {in("DTUID", VT_BSTR), retval("value", VT_BOOL)}),
    method(M::EXPComCtr, "EXPComCtr",
           {in("DTUID", VT_BSTR), in("ComId", VT_I4), in("Switch", VT_I4), retval("value", VT_I4)}),
    method(M::EXPComSend, "EXPComSend",
           {in("DTUID", VT_BSTR), in("ComId", VT_I4), inRef("DataBuf", VT_BSTR), in("DataLen", VT_I4),
            retval("valule", VT_I4)}),
    method(M::EXPIO, "EXPIO",
           {in("DTUID", VT_BSTR), in("OperMode", VT_I4), in("OperMap", VT_I4), in("IOData", VT_I4),
            retval("value", VT_I4)}),
    method(M::EXPDTUDown, "EXPDTUDown", {in("DTUID", VT_BSTR), in("Mode", VT_I4), retval("value", VT_I4)}),
    method(M::SmsCfg, "SmsCfg", {in("DTUID", VT_BSTR)}),
    method(M::SendData2, "SendData2",
           {in("DTUID", VT_BSTR), inRef("DataBuf", VT_BSTR), in("DataLen", VT_I4), retval("value", VT_I4)}),
    method(M::DeInit, "DeInit", {retval("value", VT_I4)}),
    method(M::PingDTU, "PingDTU", {in("DTUID", VT_BSTR), in("TimeOut", VT_I4), retval("value", VT_I4)}),
    method(M::SetVCOM, "SetVCOM", {in("DTUID", VT_BSTR), in("Port", VT_I4), retval("value", VT_I4)}),
    method(M::CfgWriteParam, "CfgWriteParam",
           {in("DTUID", VT_BSTR), in("CMD", VT_I4), inRef("DataBuf", VT_BSTR), in("DataLen", VT_I4),
            retval("value", VT_I4)}),
    method(M::CfgGetParam, "CfgGetParam",
           {in("DTUID", VT_BSTR), inRef("DataBuf", VT_BSTR), in("DataLen", VT_I4), retval("value", VT_I4)}),
    method(M::CfgReadResult, "CfgReadResult",
           {in("DTUID", VT_BSTR), inRef("DataBuf", VT_BSTR), in("DataLen", VT_I4), retval("value", VT_I4)}),
    method(M::CfgReset, "CfgReset", {in("DTUID", VT_BSTR), retval("value", VT_I4)}),
    method(M::GetADValue, "GetADValue", {in("DTUID", VT_BSTR), in("Channel", VT_I4), retval("value", VT_I4)}),
    method(M::SendData3, "SendData3",
           {in("DTUID", VT_BSTR), inRef("DataBuf", VT_BSTR), in("DataLen", VT_I4), retval("value", VT_I4)}),
    method(M::NetDectect, "NetDectect", {in("HostAddr", VT_BSTR), in("Port", VT_I4)}),
    method(M::GetPic, "GetPic", {in("DTUID", VT_BSTR), in("Param", VT_I4)}),
    method(M::SetUserInfo, "SetUserInfo",
           {in("DTUID", VT_BSTR), in("InfoType", VT_I4), inRef("DataBuf", VT_BSTR), in("DataLen", VT_I4),
            retval("value", VT_I4)}),
};
// The count ties the table to the 44 identifiers 0x01 to 0x2C of QuorilinkDispId, so adding or
// dropping a row without the matching identifier stops the build. Row order and identifiers are
// separate: GetLastError carries 0x07 but sits after GetDTUIDByPos, and SetVCOM (0x24) sits before
// CfgWriteParam (0x23). inRef gives DataBuf as a BSTR by reference, which matches the BSTR* of the
// C++ methods. retval marks the result the host sees, and rows without one, such as SetDataFormat,
// NetDectect and GetPic, return nothing to the host.
static_assert(std::size(kMethods) == 44);

// Library order: OnJPGDataX (27) comes before OnExInfo (26).
constexpr MemberDesc kEvents[] = {
    method(E::OnDTUData, "OnDTUData", {in("DTUID", VT_BSTR), in("DataLen", VT_I4)}),
    method(E::OnDTULogin, "OnDTULogin", {in("DTUID", VT_BSTR), in("PWD", VT_BSTR), in("Status", VT_I4)}),
    method(E::OnDTULogout, "OnDTULogout", {in("DTUID", VT_BSTR)}),
    method(E::OnSysError, "OnSysError", {in("ErrorCode", VT_I4), in("ErrorMessage", VT_BSTR), in("DTUID", VT_BSTR)}),
    method(E::OnDTUDisconnect, "OnDTUDisconnect", {in("DTUID", VT_BSTR)}),
    method(E::OnDTUBeat, "OnDTUBeat", {in("DTUID", VT_BSTR)}),
    method(E::OnDTURemote, "OnDTURemote", {in("DTUID", VT_BSTR), in("DataLen", VT_I4), in("RemoteType", VT_I4)}),
    method(E::OnDTUDataX, "OnDTUDataX", {in("DTUID", VT_BSTR), in("DataLen", VT_I4), in("DataBuf", VT_BSTR)}),
    method(E::OnDTURemoteX, "OnDTURemoteX",
           {in("DTUID", VT_BSTR), in("DataLen", VT_I4), in("RemoteType", VT_I4), in("DataBuf", VT_BSTR)}),
    method(E::OnDTUAlarm, "OnDTUAlarm", {in("DTUID", VT_BSTR), in("AlarmCode", VT_I4)}),
    method(E::OnEXPComCtr, "OnEXPComCtr", {in("DTUID", VT_BSTR), in("Status", VT_I4)}),
    method(E::OnEXPComData, "OnEXPComData",
           {in("DTUID", VT_BSTR), in("ComId", VT_I4), in("DataLen", VT_I4), in("DataBuf", VT_BSTR)}),
    method(E::OnEXPIO, "OnEXPIO",
           {in("DTUID", VT_BSTR), in("OperMode", VT_I4), in("OperMap", VT_I4), in("IOData", VT_I4)}),
    method(E::OnEXPDTUDown, "OnEXPDTUDown", {in("DTUID", VT_BSTR), in("Status", VT_I4)}),
    method(E::OnDTUData2, "OnDTUData2", {in("DTUID", VT_BSTR), in("DataLen", VT_I4)}),
    method(E::OnDTUDataX2, "OnDTUDataX2", {in("DTUID", VT_BSTR), in("DataLen", VT_I4), in("DataBuf", VT_BSTR)}),
    method(E::OnPingResult, "OnPingResult", {in("DTUID", VT_BSTR), in("Result", VT_I4)}),
    method(E::OnDTUTemp, "OnDTUTemp", {in("DTUID", VT_BSTR), in("TempValue", VT_BSTR)}),
    method(E::OnCfgReturn, "OnCfgReturn", {in("DTUID", VT_BSTR), in("DataLen", VT_I4)}),
    method(E::OnADValue, "OnADValue",
           {in("DTUID", VT_BSTR), in("Channel", VT_I4), in("IntValue", VT_I4), in("Voltege", VT_R8),
            in("Current", VT_R8)}),
    method(E::OnDIAlarm, "OnDIAlarm",
           {in("DTUID", VT_BSTR), in("Channel", VT_I4), in("DIValue", VT_I4), in("AlarmTime", VT_BSTR)}),
    method(E::OnDTUData3, "OnDTUData3", {in("DTUID", VT_BSTR), in("DataLen", VT_I4)}),
    method(E::OnDTUDataX3, "OnDTUDataX3", {in("DTUID", VT_BSTR), in("DataLen", VT_I4), in("DataBuf", VT_BSTR)}),
    method(E::OnTcpSniff, "OnTcpSniff", {in("Status", VT_I4)}),
    method(E::OnUdpSniff, "OnUdpSniff", {in("Status", VT_I4)}),
    method(E::OnJPGDataX, "OnJPGDataX", {in("DTUID", VT_BSTR), in("DataLen", VT_I4), in("JPGData", VT_BSTR)}),
    method(E::OnExInfo, "OnExInfo", {in("DTUID", VT_BSTR), in("DataBuf", VT_BSTR)}),
    method(E::OnUserClick, "OnUserClick", {in("DTUID", VT_BSTR), in("DataBuf", VT_BSTR)}),
};
// There are twenty-eight events with identifiers 1 to 28 and no gap. A row's position plus one
// equals its identifier except for OnJPGDataX (row 26, identifier 27) and OnExInfo (row 27,
// identifier 26), so a lookup by position would mix those two up. Events carry only in parameters,
// and OnADValue is the only one with VT_R8 values.
static_assert(std::size(kEvents) == 28);

// Dual: hosts can call through the virtual method table of IQuorilink, in the order of kMethods,
// or late-bound through IDispatch::Invoke with the M identifiers.
constexpr InterfaceDesc kIQuorilink{"IQuorilink", "Dispatch interface for Quorilink Control", IID_IQuorilink,
                                    InterfaceKind::Dual, kMethods};
// A dispatch-only interface: a sink receives events only as IDispatch::Invoke calls that carry the
// E identifiers and the argument lists of kEvents.
constexpr InterfaceDesc kIQuorilinkEvents{"IQuorilinkEvents", "Events interface for Quorilink Control",
                                          DIID_IQuorilinkEvents, InterfaceKind::DispInterface, kEvents};
// Joins the interface the object implements with the event interface its connection point serves;
// the help string here is also the class name that registration writes.
constexpr CoClassDesc kQuorilink{"Quorilink", "Quorilink Control", CLSID_Quorilink, &kIQuorilink, &kIQuorilinkEvents};

// The event interface is listed beside IQuorilink, so hosts can read its description from the
// library as well.
constexpr const InterfaceDesc* kInterfaces[] = {&kIQuorilink, &kIQuorilinkEvents};
constexpr const CoClassDesc* kClasses[] = {&kQuorilink};
// The library's own identifier and its two lists; registration writes this description because the
// server sets it as the class's typeLib.
constexpr TypeLibDesc kLibrary{"QuorilinkControl", nullptr, LIBID_QuorilinkControl, 1, 0,
                               kInterfaces, kClasses};

} // namespace

// Each accessor returns a reference to a namespace-scope constexpr object with static storage. The
// reference stays valid while the library is loaded, and it can be used even during other objects'
// static initialization.
const InterfaceDesc& quorilinkInterface() { return kIQuorilink; }
const InterfaceDesc& quorilinkEventsInterface() { return kIQuorilinkEvents; }
const CoClassDesc& quorilinkClass() { return kQuorilink; }
const TypeLibDesc& quorilinkTypeLib() { return kLibrary; }
