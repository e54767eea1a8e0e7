/*
 * Gives the shared download flow the ARM generation's steps. AcceptImage checks the image and
 * records its parameter bytes in the shared ArmRequestState. Each frame builder reads that state
 * anew, so a start address set from the menu during a download applies from the next frame on.
 */
#include "dialogs/upgradearm/ArmDownload.h"

#include "dialogs/upgrade/DownloadTexts.h"
#include "dialogs/upgrade/UpgradeProtocol.h"

namespace {
// Bytes 4 to 7 of an image; byte 7 is 8 in a normal one.
constexpr qsizetype kParamAt = 4;
constexpr qsizetype kParamSize = 4;
constexpr quint8 kNormalImageMark = 8;
} // namespace

ArmRequestState::Values ArmRequestState::values() const
{
    // A single lock covers all three fields, so the worker never sees a new command word with an
    // old parameter.
    std::lock_guard<std::mutex> guard(mutex_);
    return {commandWord_, requestParam_, addressSet_};
}

void ArmRequestState::SetStartAddress(const QByteArray& address)
{
    std::lock_guard<std::mutex> guard(mutex_);
    requestParam_ = address;
    commandWord_ = UpgradeProtoB::AddressedCommandWord;
    addressSet_ = true;
}

void ArmRequestState::TakeImageParam(const QByteArray& param)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Order does not matter: a start address wins whether it is set before or after the image is
    // taken.
    if (!addressSet_)
        requestParam_ = param;
}

void ArmDownload::FileChosen(DownloadSite& site, const QString& path)
{
    site.Log(DownloadTexts::FileName(path));
}

int ArmDownload::AcceptImage(DownloadSite& site, const QByteArray& image)
{
    // An image shorter than 8 bytes has no parameter to send.
    if (image.size() < kParamAt + kParamSize) {
        site.ShowMessage(DownloadTexts::IllegalFile());
        return DownloadResult::IllegalFile;
    }
    const QByteArray param = image.mid(kParamAt, kParamSize);
    // A last parameter byte other than the mark needs the operator's consent; declining counts as
    // an illegal file.
    if (quint8(param.back()) != kNormalImageMark && !site.Confirm(DownloadTexts::NonStandardImage()))
        return DownloadResult::IllegalFile;
    state_.TakeImageParam(param);
    return 0;
}

QString ArmDownload::RequestingText() const
{
    return QStringLiteral("[请求下载]");
}

QByteArray ArmDownload::RequestFrame()
{
    const ArmRequestState::Values v = state_.values();
    return UpgradeProtoB::DownloadRequest(v.commandWord, v.requestParam);
}

QByteArray ArmDownload::BlockFrame(qsizetype offset, QByteArrayView block)
{
    return UpgradeProtoB::Block(state_.values().commandWord, quint32(offset), block);
}

QByteArray ArmDownload::SwitchFrame()
{
    return UpgradeProtoB::SwitchProgram(state_.values().commandWord);
}

int ArmDownload::EvaluateAck(QByteArrayView reply) const
{
    return UpgradeProtoB::EvaluateAck(reply);
}
