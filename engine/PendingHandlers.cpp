// Engine operations whose behaviour is not built yet: each one moves to its
// own file when it is.
#include "engine/DataCenter.h"

using quori::net::TcpConnection;

void TDataCenter::HandleBrowserRequest(TcpConnection&, const QByteArray&) {}
void TDataCenter::HandleTcpHeartbeat(TcpConnection&, const QByteArray&) {}
void TDataCenter::HandleUdpHeartbeat(const QByteArray&, const QString&, int) {}
void TDataCenter::HandleTcpLogout(TcpConnection&, const QByteArray&) {}
void TDataCenter::HandleUdpLogout(const QByteArray&, const QString&, int) {}
void TDataCenter::HandleTcpAlarm(TcpConnection&, const QByteArray&) {}
void TDataCenter::HandleUdpAlarm(const QByteArray&, const QString&, int) {}
void TDataCenter::HandleTcpPingReply(TcpConnection&, const QByteArray&) {}
void TDataCenter::HandleUdpPingReply(const QByteArray&, const QString&, int) {}
void TDataCenter::HandleTcpRemoteData(TcpConnection&, const QByteArray&) {}
void TDataCenter::HandleTcpData(TcpConnection&, const QByteArray&) {}
void TDataCenter::HandleUdpData(const QByteArray&, const QString&, int) {}
void TDataCenter::HandleTcpRemoteReply(TcpConnection&, const QByteArray&) {}
void TDataCenter::HandleUdpRemoteReply(const QByteArray&, const QString&, int) {}
void TDataCenter::HandleTcpProbe(TcpConnection&, const QByteArray&) {}
void TDataCenter::HandleUdpProbe(const QByteArray&, const QString&, int) {}
int TDataCenter::SendToDTU(const QByteArray&, const QByteArray&, int) { return -3; }
int TDataCenter::SendToDTU2(const QByteArray&, const QByteArray&, int) { return -3; }
int TDataCenter::SendToDTU3(const QByteArray&, const QByteArray&, int) { return -3; }
int TDataCenter::SendChunked(TDTUChannel*, int, const QByteArray&) { return -2; }
int TDataCenter::SendRemote(const QByteArray&, const QByteArray&, int, int) { return -3; }
int TDataCenter::SendRemoteFrame(TDTUChannel*, const QByteArray&, uint8_t) { return -2; }
int TDataCenter::SendPing(TDTUChannel*, int) { return -2; }
int TDataCenter::CloseLink(const QByteArray&) { return 0; }
int TDataCenter::CloseAllLinks() { return 0; }
int TDataCenter::StartPing(const QByteArray&, int) { return -3; }
void TDataCenter::CheckLinks() {}
void TDataCenter::ProbeCenter(const QString&, int) {}
void TDataCenter::ProbeClientConnect() {}
void TDataCenter::ProbeClientRead(const QByteArray&) {}
void TDataCenter::ProbeClientError(int) {}
QByteArray TDataCenter::BuildStatusPage(const QByteArray&) { return QByteArray(); }
int TDataCenter::OpenVirtualCom(const QByteArray&, int) { return -3; }
void TDataCenter::RelayToVirtualCom(TDTUChannel*, const QByteArray&) {}
int TDataCenter::EXPComCtr(const QByteArray&, int, int) { return -3; }
int TDataCenter::EXPComSend(const QByteArray&, int, const QByteArray&) { return -3; }
int TDataCenter::EXPIO(const QByteArray&, int, int, int) { return -3; }
int TDataCenter::EXPDTUDown(const QByteArray&, int) { return -3; }
int TDataCenter::GetADValue(const QByteArray&) { return -3; }
int TDataCenter::CfgWriteParam(const QByteArray&, int, const QByteArray&) { return -3; }
int TDataCenter::CfgGetParam(const QByteArray&, const QByteArray&) { return -3; }
int TDataCenter::CfgReset(const QByteArray&) { return -3; }
int TDataCenter::SetUserInfo(const QByteArray&, int, const QByteArray&) { return -3; }
void TDataCenter::GetPic(const QByteArray&) {}
