/*
 * Gives the fixed Chinese result texts the dialogs show. The Write, Reset and Defaults functions
 * map an operation's result code to its text.
 */
#include "dialogs/framework/ResultTexts.h"

namespace ResultTexts {

// Unlike the other texts, this one has no brackets.
QString Writing() { return QStringLiteral("正在设置，请稍候..."); }
QString Reading() { return QStringLiteral("[参数读取中，请稍候...]"); }
QString ReadDone() { return QStringLiteral("[参数读取完毕]"); }
QString ReadNoReply() { return QStringLiteral("[参数读取失败，设备无响应！]"); }
QString ReadBadCommand() { return QStringLiteral("[参数读取失败，返回数据包命令字非法！]"); }
QString ReadBadHeader() { return QStringLiteral("[参数读取失败，返回数据包头非法！]"); }
QString ReadBadChecksum() { return QStringLiteral("[参数读取失败，返回数据包校验错！]"); }
QString ReadCut() { return QStringLiteral("[参数读取失败，返回数据不完整！]"); }
QString Busy() { return QStringLiteral("[其他操作正在进行，请稍后再试]"); }

// The codes run from 0 for success down to -4. Any other code gives an empty text, which the
// caller can test for.
QString Write(int result)
{
    switch (result) {
    case 0: return QStringLiteral("[参数设置成功]");
    case -1: return QStringLiteral("[参数设置失败]");
    case -2: return QStringLiteral("[参数设置失败，设备无响应！]");
    case -3: return QStringLiteral("[参数设置失败，输入了非法内容！]");
    case -4: return QStringLiteral("[参数设置失败，返回帧校验错误！]");
    default: return {};
    }
}

// These are the same codes as Write, worded for a device reset.
QString Reset(int result)
{
    switch (result) {
    case 0: return QStringLiteral("[复位设备成功]");
    case -1: return QStringLiteral("[复位设备失败]");
    case -2: return QStringLiteral("[复位设备失败，设备无响应！]");
    case -3: return QStringLiteral("[复位设备失败，非法的返回串！]");
    case -4: return QStringLiteral("[复位设备失败，返回帧校验错误！]");
    default: return {};
    }
}

// It takes the same five codes, and 0 shares its text with a write's success.
QString Defaults(int result)
{
    switch (result) {
    case 0: return QStringLiteral("[参数设置成功]");
    case -1: return QStringLiteral("[参数设置失败]");
    case -2: return QStringLiteral("[参数设置失败，设备无响应！]");
    case -3: return QStringLiteral("[复位设备失败，非法的返回串！]");
    case -4: return QStringLiteral("[参数设置失败，返回帧校验错误！]");
    default: return {};
    }
}

} // namespace ResultTexts
