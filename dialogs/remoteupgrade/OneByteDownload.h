#pragma once
#include "dialogs/upgrade/DownloadFlow.h"

// The one-byte generation's download: the image's load address picks one
// of two flash regions, blocks are addressed in flash, a refused block is
// repeated after 2 s.
class OneByteDownload : public DownloadGeneration {
public:
    static constexpr qsizetype BufferSize_ = 1025000;

    qsizetype BufferSize() const override { return BufferSize_; }
    int AcceptImage(DownloadSite& site, const QByteArray& image) override;
    QString RequestingText() const override;
    QByteArray RequestFrame() override;
    quint32 BlockAddress(qsizetype offset) const override { return base_ + quint32(offset); }
    QByteArray BlockFrame(qsizetype offset, QByteArrayView block) override;
    QByteArray SwitchFrame() override;
    int EvaluateAck(QByteArrayView reply) const override;
    int PauseAfterFailureMs() const override { return 2000; }

private:
    quint8 loadRegion_ = 1;
    quint32 base_ = 0x80000;
};
