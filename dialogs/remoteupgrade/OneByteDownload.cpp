/*
 * Fills in the one-byte generation's hooks for DownloadFile. AcceptImage must run first, because
 * it sets the region and base that RequestFrame and every block address then use. The frames and
 * the acknowledgement rule come from UpgradeProtoA.
 */
#include "dialogs/remoteupgrade/OneByteDownload.h"

#include "dialogs/upgrade/DownloadTexts.h"
#include "dialogs/upgrade/FirmwareImage.h"
#include "dialogs/upgrade/UpgradeProtocol.h"

int OneByteDownload::AcceptImage(DownloadSite& site, const QByteArray& image)
{
    const std::optional<quint32> address = FirmwareImage::LoadAddress(image);
    const std::optional<FirmwareImage::Region> region =
        address ? FirmwareImage::RegionOf(*address) : std::nullopt;
    // With no load address, or one outside every known region, the download ends as an illegal
    // file before the DTU is asked, and the previous region and base stay.
    if (!region) {
        site.ShowMessage(DownloadTexts::IllegalFile());
        return DownloadResult::IllegalFile;
    }
    loadRegion_ = region->loadRegion;
    base_ = region->base;
    site.Log(DownloadTexts::Region(base_));
    return 0;
}

QString OneByteDownload::RequestingText() const
{
    return QStringLiteral("[请求程序下载]");
}

QByteArray OneByteDownload::RequestFrame()
{
    return UpgradeProtoA::DownloadRequest(loadRegion_);
}

QByteArray OneByteDownload::BlockFrame(qsizetype offset, QByteArrayView block)
{
    return UpgradeProtoA::Block(BlockAddress(offset), block);
}

QByteArray OneByteDownload::SwitchFrame()
{
    return UpgradeProtoA::SwitchProgram();
}

int OneByteDownload::EvaluateAck(QByteArrayView reply) const
{
    return UpgradeProtoA::EvaluateAck(reply);
}
