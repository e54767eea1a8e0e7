/*
 * Holds the operator-visible texts of the download flows, so log lines, result texts and prompts
 * are all built in one place, with addresses formatted by FirmwareImage::AddressText.
 */
#include "dialogs/upgrade/DownloadTexts.h"

#include "dialogs/upgrade/FirmwareImage.h"

namespace DownloadTexts {

QString ReadFailed() { return QStringLiteral("读取文件失败!"); }
QString IllegalFile() { return QStringLiteral("文件非法!"); }
QString NonStandardImage() { return QStringLiteral("文件非正常的程序固件!继续吗？"); }
QString FileName(const QString& path) { return QStringLiteral("[程序文件名：") + path; }

QString Region(quint32 base)
{
    return QStringLiteral("[程序下载到") + FirmwareImage::AddressText(base) + QStringLiteral("地址]");
}

QString Allowed() { return QStringLiteral("[允许下载]"); }
QString Refused() { return QStringLiteral("[禁止下载]"); }
QString WaitingReply() { return QStringLiteral("等待应答中..."); }
QString Downloading() { return QStringLiteral("[程序下载中...]"); }
QString Cancelled() { return QStringLiteral("[下载被取消]"); }
QString StillRunning() { return QStringLiteral("[上一次下载尚未结束，请稍后再试]"); }

QString Skipped(quint32 address)
{
    return QStringLiteral("[地址") + FirmwareImage::AddressText(address) + QStringLiteral("为全FF包，已跳过该包");
}

QString Block(int result, quint32 address)
{
    const QString at = QStringLiteral("[地址") + FirmwareImage::AddressText(address);
    // Maps EvaluateAck's codes to a block's log line: 0, -1 and -2 each have their own text, and
    // -3 or any other value falls to the unknown-code text.
    switch (result) {
    case 0: return at + QStringLiteral("下载成功]");
    case -1: return at + QStringLiteral("下载失败]");
    case -2: return at + QStringLiteral("下载失败，设备无响应！]");
    default: return at + QStringLiteral("下载失败，未知错误代码！]");
    }
}

QString SwitchingAfterDownload() { return QStringLiteral("[下载完成，程序切换]"); }
QString Switching() { return QStringLiteral("[程序切换]"); }
QString ConfirmSwitch() { return QStringLiteral("真的要切换程序吗？"); }

QString Switch(int result)
{
    // Unlike Block, a result other than 0, -1 or -2 yields an empty text, which Switch in
    // DownloadFlow treats as nothing to log.
    switch (result) {
    case 0: return QStringLiteral("[切换成功]");
    case -1: return QStringLiteral("[切换失败]");
    case -2: return QStringLiteral("[切换失败,设备无应答]");
    default: return {};
    }
}

QString Prompt() { return QStringLiteral("提示"); }

} // namespace DownloadTexts
