#pragma once
#include "dialogs/upgrade/DownloadFlow.h"

#include <QByteArray>
#include <mutex>

// What the ARM dialog sends with its requests: the command word (0xE002,
// 0x002E once a start address was set) and the download request's bytes
// ("NULL" until set). The menu sets them in the GUI thread while the worker
// may be reading them. Thread safe.
class ArmRequestState {
public:
    struct Values {
        quint16 commandWord;
        QByteArray requestParam;
        bool addressSet; // the operator set a start address
    };
    Values values() const;
    // "设置下载起始地址": the address's bytes, and the addressed command word.
    void SetStartAddress(const QByteArray& address);
    // The image's bytes 4 to 7, unless the operator set a start address:
    // that one is what the download is for.
    void TakeImageParam(const QByteArray& param);

private:
    mutable std::mutex mutex_;
    quint16 commandWord_ = 0xE002;
    QByteArray requestParam_ = QByteArrayLiteral("NULL");
    bool addressSet_ = false;
};

// The ARM generation's download: the image's bytes 4 to 7 go with the
// request (byte 7 is 8 in a normal image), blocks are addressed by their
// offset in the file, every block waits 1 s before it goes and a refused
// one 1 s more.
class ArmDownload : public DownloadGeneration {
public:
    static constexpr qsizetype BufferSize_ = 512004;

    explicit ArmDownload(ArmRequestState& state) : state_(state) {}

    qsizetype BufferSize() const override { return BufferSize_; }
    void FileChosen(DownloadSite& site, const QString& path) override;
    int AcceptImage(DownloadSite& site, const QByteArray& image) override;
    QString RequestingText() const override;
    QByteArray RequestFrame() override;
    quint32 BlockAddress(qsizetype offset) const override { return quint32(offset); }
    QByteArray BlockFrame(qsizetype offset, QByteArrayView block) override;
    QByteArray SwitchFrame() override;
    int EvaluateAck(QByteArrayView reply) const override;
    int PauseBeforeBlockMs() const override { return 1000; }
    int PauseAfterFailureMs() const override { return 1000; }
    int PauseBeforeSwitchMs() const override { return 1000; }

private:
    ArmRequestState& state_;
};
