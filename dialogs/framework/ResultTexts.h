#pragma once
#include <QString>

// The result texts of the parameter dialogs' operations, as the result
// panel shows them and the frame log repeats them.
namespace ResultTexts {

QString Writing();         // "正在设置，请稍候..."
QString Reading();         // "[参数读取中，请稍候...]"
QString ReadDone();        // "[参数读取完毕]"
QString ReadNoReply();     // "[参数读取失败，设备无响应！]"
QString ReadBadCommand();  // "[参数读取失败，返回数据包命令字非法！]"
QString ReadBadHeader();   // "[参数读取失败，返回数据包头非法！]"
QString ReadBadChecksum(); // "[参数读取失败，返回数据包校验错！]"
// A read reply the collection limit ended while the device still sent.
QString ReadCut(); // "[参数读取失败，返回数据不完整！]"
// A click while another operation on the same channel waits for its
// reply: it runs nothing.
QString Busy(); // "[其他操作正在进行，请稍后再试]"

// By result code; an empty text for a code the operation cannot give.
// -4 (a framed acknowledgement whose checksum fails) only on the serial
// port.
QString Write(int result);    // 0, -1, -2, -3, -4
QString Reset(int result);    // 0, -1, -2, -3, -4
QString Defaults(int result); // 0, -1, -2, -3, -4

} // namespace ResultTexts
