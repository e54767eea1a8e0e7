#pragma once
#include <QString>

// Log lines written by more than one part of the window.
namespace vdtu {

inline const QString kConnectFailedLine = QStringLiteral("服务器连接失败!");
inline const QString kSendDataLine = QStringLiteral(" 发送数据,内容:");
// A packet whose length the TCP length field cannot hold is not sent.
inline const QString kPacketTooLongLine = QStringLiteral("数据包太长，无法发送!");

} // namespace vdtu
