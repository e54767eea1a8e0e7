/*
 * Declares the dispatch identifiers of the control's methods and events, and the accessors for the
 * constant descriptions in QuorilinkTypeLib.cpp whose rows use these identifiers.
 */
#pragma once
#include "platform/com/TypeInfo.h"

// The type library of the control: the dual interface IQuorilink, the
// event interface IQuorilinkEvents and the class Quorilink. Hosts bind by
// these dispatch identifiers.

namespace QuorilinkDispId {
enum : qcom::DISPID {
    StartService = 0x01,
    StopService = 0x02,
    SendData = 0x03,
    ReadData = 0x04,
    CloseDTU = 0x05,
    CloseAllDTU = 0x06,
    // The identifier order is not the interface order: GetLastError is 0x07 here but is declared
    // after GetDTUIDByPos, so a method's position does not give its identifier.
    GetLastError = 0x07,
    GetDTUInfo = 0x08,
    GetDTUPosByPhno = 0x09,
    GetDTUPosByID = 0x0A,
    GetOnlineCount = 0x0B,
    DeleteAllDTU = 0x0C,
    AddDTU = 0x0D,
    DeleteDTU = 0x0E,
    GetDataLen = 0x0F,
    Init = 0x10,
    GetDTUCount = 0x11,
    GetDTUIDByPos = 0x12,
    RemoteSend = 0x13,
    RemoteRead = 0x14,
    GetRemoteLen = 0x15,
    GetVersion = 0x16,
    SetDataFormat = 0x17,
    RemoteCfg = 0x18,
    RemoteUpgrade = 0x19,
    IsDTUOnline = 0x1A,
    EXPComCtr = 0x1B,
    EXPComSend = 0x1C,
    EXPIO = 0x1D,
    EXPDTUDown = 0x1E,
    SmsCfg = 0x1F,
    SendData2 = 0x20,
    DeInit = 0x21,
    PingDTU = 0x22,
    CfgWriteParam = 0x23,
    // SetVCOM is numbered after CfgWriteParam, although the interface declares it first.
    SetVCOM = 0x24,
    CfgGetParam = 0x25,
    CfgReadResult = 0x26,
    CfgReset = 0x27,
    GetADValue = 0x28,
    SendData3 = 0x29,
    NetDectect = 0x2A,
    GetPic = 0x2B,
    SetUserInfo = 0x2C,
};
}

namespace QuorilinkEventId {
enum : qcom::DISPID {
    OnDTUData = 1,
    OnDTULogin = 2,
    OnDTULogout = 3,
    OnSysError = 4,
    OnDTUDisconnect = 5,
    OnDTUBeat = 6,
    OnDTURemote = 7,
    OnDTUDataX = 8,
    OnDTURemoteX = 9,
    OnDTUAlarm = 10,
    OnEXPComCtr = 11,
    OnEXPComData = 12,
    OnEXPIO = 13,
    OnEXPDTUDown = 14,
    OnDTUData2 = 15,
    OnDTUDataX2 = 16,
    OnPingResult = 17,
    OnDTUTemp = 18,
    OnCfgReturn = 19,
    OnADValue = 20,
    OnDIAlarm = 21,
    OnDTUData3 = 22,
    OnDTUDataX3 = 23,
    OnTcpSniff = 24,
    OnUdpSniff = 25,
    // OnExInfo keeps 26, though the event table lists OnJPGDataX before it.
    OnExInfo = 26,
    OnJPGDataX = 27,
    OnUserClick = 28,
};
}

// Each returns a reference to a constant object that exists as long as the library is loaded, so
// callers need no setup first.
const qcom::InterfaceDesc& quorilinkInterface();       // IQuorilink
const qcom::InterfaceDesc& quorilinkEventsInterface(); // IQuorilinkEvents
const qcom::CoClassDesc& quorilinkClass();             // Quorilink
const qcom::TypeLibDesc& quorilinkTypeLib();           // QuorilinkControl
