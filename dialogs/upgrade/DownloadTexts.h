#pragma once
#include <QString>

// The texts of the firmware download dialogs, as their progress log,
// result panel and message boxes show them.
namespace DownloadTexts {

QString ReadFailed();   // "读取文件失败!"
QString IllegalFile();  // "文件非法!"
QString NonStandardImage(); // "文件非正常的程序固件!继续吗？"
QString FileName(const QString& path); // "[程序文件名：" + path
QString Region(quint32 base);          // "[程序下载到80000地址]"
QString Allowed();      // "[允许下载]"
QString Refused();      // "[禁止下载]"
QString WaitingReply(); // "等待应答中..."
QString Downloading();  // "[程序下载中...]"
QString Cancelled();    // "[下载被取消]"
// A start while the dialog's download still runs.
QString StillRunning(); // "[上一次下载尚未结束，请稍后再试]"
QString Skipped(quint32 address);           // "[地址…为全FF包，已跳过该包"
QString Block(int result, quint32 address); // "[地址…下载成功]" and its failures
QString SwitchingAfterDownload();           // "[下载完成，程序切换]"
QString Switching();                        // "[程序切换]"
QString ConfirmSwitch();                    // "真的要切换程序吗？"
// 0 "[切换成功]", -1 "[切换失败]", -2 "[切换失败,设备无应答]"; empty otherwise.
QString Switch(int result);
QString Prompt(); // "提示", the caption of the questions

} // namespace DownloadTexts
