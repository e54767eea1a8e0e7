// The one-byte generation's firmware download dialog against a firmware
// device over loopback: whole downloads reassembled by the device, the
// blank-block rule, the regions and illegal files, refused and unanswered
// requests, refused blocks repeated, cancel, the switch and the version
// query (also inside a download), two DTUs, late replies, and closing or
// stopping the service while a download waits.
#include "UpgradeFixture.h"
#include "support/FifoFile.h"
#include "support/HexText.h"

#include "dialogs/framework/FrameLog.h"
#include "dialogs/remoteupgrade/TfrmRemoteUpgrade.h"

#include <QPointer>
#include <QProgressBar>
#include <QTimer>

using namespace quoritest;

namespace {

const QString F = QStringLiteral("TfrmRemoteUpgrade");
const QString Start = F + "/suiButton2";
const QString Cancel = F + "/suiButton3";
using G = FirmwareDevice::Generation;

struct RemoteUpgradeTest : UpgradeFixture {
    FirmwareDevice* device = nullptr;
    TfrmRemoteUpgrade* dialog = nullptr;

    void SetUp() override
    {
        UpgradeFixture::SetUp();
        device = &dtu("ABC00001", "BVT300 V1.8", G::OneByte);
        dialog = openUpgrade<TfrmRemoteUpgrade>("ABC00001");
        ASSERT_NE(dialog, nullptr);
    }

    // Chooses the file and runs the download to its end.
    int download(const QString& path)
    {
        chooseFile(path);
        click(Start);
        return dialog->LastResult();
    }
};

} // namespace

TEST_F(RemoteUpgradeTest, TheWindowHasItsComponents)
{
    EXPECT_EQ(get(F).toString(), QStringLiteral("GPRS DTU远程升级  [Inside ActiveX]"));
    EXPECT_EQ(get(F + "/lbDTUInfo").toString(), QStringLiteral("DTUID:ABC00001"));
    EXPECT_EQ(get(Start).toString(), QStringLiteral("开始下载"));
    EXPECT_TRUE(visible(Start));
    EXPECT_FALSE(visible(Cancel));
    EXPECT_EQ(get(F + "/CheckBox2").toBool(), true);
    EXPECT_FALSE(visible(F + "/CheckBox2"));
    EXPECT_EQ(get(F + "/N2").toString(), QStringLiteral("切换程序"));
    EXPECT_EQ(get(F + "/N3").toString(), QStringLiteral("获取版本号"));
    for (const char* name : {"Memo1", "Memo2", "ProgressBar1"})
        EXPECT_NE(UiDriver::find(F + "/" + name), nullptr) << name;
    EXPECT_EQ(lines(F + "/StatusBar1"), QStringList({"", "", QStringLiteral("操作结果："), ""}));
    EXPECT_EQ(dialog->Remote()->RemoteType, 17);
}

TEST_F(RemoteUpgradeTest, AWholeDownloadArrivesByteForByte)
{
    const QByteArray image = OneByteImage(3000, 0x81234);
    EXPECT_EQ(download(writeFile("a.bin", image)), 0);

    ASSERT_EQ(device->requests.size(), 1);
    EXPECT_EQ(device->requests[0].payload, H("2F0101"));
    EXPECT_EQ(device->blockAddresses(), QList<quint32>({0x80000, 0x80400, 0x80800}));
    for (const FirmwareDevice::Block& b : device->blocks)
        EXPECT_EQ(b.length, 1024);
    // The last block: 952 bytes of the file, then erased flash.
    EXPECT_EQ(device->blocks[2].data, image.mid(2048) + QByteArray(72, char(0xFF)));
    EXPECT_EQ(device->image(0x80000, 3000), image);
    EXPECT_EQ(device->switches.size(), 1);

    EXPECT_EQ(progressLog(dialog),
              QStringList({QStringLiteral("[程序下载到80000地址]"), QStringLiteral("[请求程序下载]"),
                           QStringLiteral("[允许下载]"), QStringLiteral("[程序下载中...]"),
                           QStringLiteral("[地址80000下载成功]"), QStringLiteral("[地址80400下载成功]"),
                           QStringLiteral("[地址80800下载成功]"), QStringLiteral("[下载完成，程序切换]"),
                           QStringLiteral("[切换成功]")}));
    const QStringList frames = frameLog(dialog);
    ASSERT_EQ(frames.size(), 10);
    EXPECT_EQ(frames[0], QStringLiteral("下行：2F 01 01 "));
    EXPECT_EQ(frames[1], QStringLiteral("上行：F0 "));
    EXPECT_EQ(frames[2], RequestLogLine(H("2F02080000" "0400") + image.left(1024)));
    EXPECT_EQ(frames[8], QStringLiteral("下行：2F 04 "));
    EXPECT_EQ(result(F), QStringLiteral("[地址80800下载成功]"));
    EXPECT_EQ(dialog->findChild<QProgressBar*>("ProgressBar1")->value(), 100);
    EXPECT_EQ(tones.played, QList<int>({1047, 1109, 1175}));
    EXPECT_TRUE(visible(Start));
    EXPECT_FALSE(visible(Cancel));
    const QList<ScriptedPrompts::Shown> shown = prompts.shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, PromptKind::OpenFile);
    EXPECT_EQ(shown[0].caption, QStringLiteral("选择Bin文件"));
    EXPECT_EQ(shown[0].filter, "*.bin");
}

TEST_F(RemoteUpgradeTest, BlankBlocksAreSkippedBetweenBlankNeighbours)
{
    // Region 2; blocks 1, 2 and 3 erased: block 2 is skipped, 1 and 3 go
    // (each has a block with data on one side).
    QByteArray image = OneByteImage(5 * 1024, 0xB1234);
    image.replace(1024, 3 * 1024, QByteArray(3 * 1024, char(0xFF)));
    EXPECT_EQ(download(writeFile("b.bin", image)), 0);

    EXPECT_EQ(device->requests[0].param, H("02"));
    EXPECT_EQ(device->blockAddresses(), QList<quint32>({0xB0000, 0xB0400, 0xB0C00, 0xB1000}));
    EXPECT_EQ(device->image(0xB0000, image.size()), image);
    EXPECT_TRUE(progressLog(dialog).contains(QStringLiteral("[地址B0800为全FF包，已跳过该包")));
    EXPECT_EQ(progressLog(dialog).first(), QStringLiteral("[程序下载到B0000地址]"));
}

TEST_F(RemoteUpgradeTest, IllegalAndUnreadableFilesSendNothing)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> bytes; // nothing: the file does not exist
        int result;
        QString message;
        bool fifo = false;
    };
    const FifoFile fifo(files.filePath("pipe.bin"));
    ASSERT_TRUE(fifo.made());
    const Case cases[] = {
        {"address above the regions", OneByteImage(2000, 0xE0000), -5, QStringLiteral("文件非法!")},
        {"address below the regions", OneByteImage(2000, 0x7FFFF), -5, QStringLiteral("文件非法!")},
        {"empty file", QByteArray(), -5, QStringLiteral("文件非法!")},
        {"shorter than the trailer", H("341208"), -5, QStringLiteral("文件非法!")},
        {"missing file", std::nullopt, -4, QStringLiteral("读取文件失败!")},
        {"larger than the buffer", OneByteImage(1025001, 0x81234), -4, QStringLiteral("读取文件失败!")},
        // Refused at once, the window never held up by it.
        {"a FIFO nobody writes to", std::nullopt, -4, QStringLiteral("读取文件失败!"), true},
    };
    for (const Case& c : cases) {
        prompts.clear();
        const QString path = c.fifo ? fifo.path() : c.bytes ? writeFile("x.bin", *c.bytes) : files.filePath("none.bin");
        EXPECT_EQ(download(path), c.result) << c.name;
        EXPECT_EQ(messages(), QStringList({"|" + c.message})) << c.name;
    }
    EXPECT_TRUE(device->requests.isEmpty());
    EXPECT_TRUE(device->blocks.isEmpty());

    // No file chosen: nothing at all.
    prompts.clear();
    click(Start);
    EXPECT_EQ(dialog->LastResult(), 0);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(progressLog(dialog).isEmpty());
}

TEST_F(RemoteUpgradeTest, UnexpectedAnswersAskAgainSilentlyAndARefusalEndsTheDownload)
{
    device->requestAnswers = {{FirmwareDevice::Other}, {FirmwareDevice::Refuse}};
    // The last address of region 1.
    EXPECT_EQ(download(writeFile("c.bin", OneByteImage(2000, 0xAFFFF))), -1);
    EXPECT_EQ(device->requests.size(), 2);
    EXPECT_EQ(device->requests[1].param, H("01"));
    EXPECT_TRUE(device->blocks.isEmpty());
    EXPECT_EQ(progressLog(dialog), QStringList({QStringLiteral("[程序下载到80000地址]"), QStringLiteral("[请求程序下载]"),
                                                QStringLiteral("[禁止下载]")}));
    EXPECT_EQ(result(F), QStringLiteral("[禁止下载]"));
    EXPECT_TRUE(tones.played.isEmpty());
}

TEST_F(RemoteUpgradeTest, AnUnansweredRequestIsAskedAgainAfterTwentySeconds)
{
    device->requestAnswers = {{FirmwareDevice::Ignore}, {FirmwareDevice::Accept}};
    EXPECT_EQ(download(writeFile("d.bin", OneByteImage(1024, 0x80000))), 0);
    ASSERT_EQ(device->requests.size(), 2);
    EXPECT_GE(device->requests[1].at - device->requests[0].at, 20000);
    const QStringList log = progressLog(dialog);
    EXPECT_EQ(log.mid(1, 3), QStringList({QStringLiteral("[请求程序下载]"), QStringLiteral("等待应答中..."),
                                          QStringLiteral("[允许下载]")}));
}

TEST_F(RemoteUpgradeTest, AnAnswerThatCameAfterItsWaitIsNotTakenForTheRepeatedBlock)
{
    // The first acknowledgement of block 80400 comes after its wait gave up,
    // during the pause before the block goes again; the repeated block is
    // refused. Taken as the repeat's answer, the late one would report it
    // as downloaded.
    device->blockAnswers[0x80400] = {{FirmwareDevice::Accept, 33000}, {FirmwareDevice::Refuse}};
    const QByteArray image = OneByteImage(3000, 0x81234);
    EXPECT_EQ(download(writeFile("e.bin", image)), 0);
    EXPECT_EQ(device->blockAddresses(), QList<quint32>({0x80000, 0x80400, 0x80400, 0x80400, 0x80800}));
    EXPECT_TRUE(frameLog(dialog).contains(LateReplyLogLine(H("F0"))));
    const QStringList log = progressLog(dialog);
    const qsizetype first = log.indexOf(QStringLiteral("[地址80400下载失败，设备无响应！]"));
    ASSERT_GE(first, 0);
    EXPECT_EQ(log.mid(first + 1, 2),
              QStringList({QStringLiteral("[地址80400下载失败]"), QStringLiteral("[地址80400下载成功]")}));
    EXPECT_EQ(device->image(0x80000, 3000), image);
}

TEST_F(RemoteUpgradeTest, AFailedBlockIsRepeatedTwoSecondsAfterItsAnswer)
{
    // Whatever the failure: refused, unanswered (its 32 s wait first), or
    // an answer the protocol does not know.
    struct Case {
        FirmwareDevice::Answer answer;
        QString text;
        int waitMs; // until the failure is known
    } cases[] = {
        {FirmwareDevice::Refuse, QStringLiteral("[地址80400下载失败]"), 0},
        {FirmwareDevice::Ignore, QStringLiteral("[地址80400下载失败，设备无响应！]"), 32000},
        {FirmwareDevice::Other, QStringLiteral("[地址80400下载失败，未知错误代码！]"), 0},
    };
    const QByteArray image = OneByteImage(3000, 0x81234);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        device->blocks.clear();
        device->blockAnswers[0x80400] = {{c.answer}};
        EXPECT_EQ(download(writeFile("f.bin", image)), 0);
        EXPECT_EQ(device->blockAddresses(), QList<quint32>({0x80000, 0x80400, 0x80400, 0x80800}));
        EXPECT_GE(device->blocks[2].at - device->blocks[1].at, c.waitMs + 2000);
        EXPECT_EQ(device->image(0x80000, 3000), image);
        const QStringList log = progressLog(dialog);
        const qsizetype failed = log.lastIndexOf(c.text);
        ASSERT_GE(failed, 0);
        EXPECT_EQ(log.value(failed + 1), QStringLiteral("[地址80400下载成功]"));
    }
}

TEST_F(RemoteUpgradeTest, CancelStopsAtTheNextBlock)
{
    When cancel(clock, [&] { return device->blocks.size() == 1; }, [&] { click(Cancel); });
    EXPECT_EQ(download(writeFile("g.bin", OneByteImage(5000, 0x81234))), -10);
    EXPECT_TRUE(cancel.done);
    // The block already on its way is still acknowledged; no other follows.
    EXPECT_EQ(device->blocks.size(), 1);
    EXPECT_TRUE(device->switches.isEmpty());
    EXPECT_EQ(progressLog(dialog).last(), QStringLiteral("[下载被取消]"));
    EXPECT_TRUE(visible(Start));
    EXPECT_FALSE(visible(Cancel));
}

TEST_F(RemoteUpgradeTest, AStartWhileACancelledDownloadStillRunsIsRefusedAndTheCancelHolds)
{
    // "取消下载" during the first block's wait, then "开始下载" at once, with
    // another file ready to be chosen: the download that runs is not
    // started again, and stops at its next check.
    const QString other = writeFile("other.bin", OneByteImage(3000, 0x81234));
    When cancelThenStart(clock, [&] { return device->blocks.size() == 1; }, [&] {
        click(Cancel);
        chooseFile(other);
        click(Start);
    });
    EXPECT_EQ(download(writeFile("first.bin", OneByteImage(5000, 0x81234))), -10);
    EXPECT_TRUE(cancelThenStart.done);
    EXPECT_EQ(device->blocks.size(), 1);
    EXPECT_EQ(device->requests.size(), 1);
    EXPECT_TRUE(device->switches.isEmpty());
    const QStringList log = progressLog(dialog);
    EXPECT_TRUE(log.contains(QStringLiteral("[上一次下载尚未结束，请稍后再试]"))) << log.join('\n').toStdString();
    EXPECT_EQ(log.last(), QStringLiteral("[下载被取消]"));
    EXPECT_EQ(prompts.shown().size(), 1); // one file chosen, for the first download
    EXPECT_TRUE(visible(Start));
    EXPECT_FALSE(visible(Cancel));

    // Once it ended, a start starts.
    prompts.clear();
    EXPECT_EQ(download(other), 0);
    EXPECT_EQ(device->switches.size(), 1);
}

TEST_F(RemoteUpgradeTest, ACancelGivesUpAFileReadThatBlocks)
{
    HungImageFiles hung;
    const QString path = writeFile("hung.bin", OneByteImage(3000, 0x81234));
    // The operator cancels while the file is being read: the loop runs
    // during the read, so the click is handled there.
    QTimer cancelWhenReading;
    QObject::connect(&cancelWhenReading, &QTimer::timeout, [&] {
        if (hung.started() == 1 && visible(Cancel)) {
            cancelWhenReading.stop();
            click(Cancel);
        }
    });
    cancelWhenReading.start(10);
    EXPECT_EQ(download(path), -10);
    EXPECT_EQ(progressLog(dialog).last(), QStringLiteral("[下载被取消]"));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(hung.reading(), 1); // still waiting on its file, given up

    // Tried again while that read still waits, the file is not read again.
    prompts.clear();
    EXPECT_EQ(download(path), -4);
    EXPECT_EQ(messages(), QStringList({QStringLiteral("|读取文件失败!")}));
    EXPECT_EQ(hung.started(), 1);

    // Once the file lets the old read go, it downloads.
    hung.release();
    ASSERT_TRUE(waitUntil([&] { return !ImageFileWaitedOn(path); }));
    prompts.clear();
    EXPECT_EQ(download(path), 0);
    EXPECT_TRUE(device->requests.size() == 1 && device->switches.size() == 1);
}

TEST_F(RemoteUpgradeTest, SwitchProgramAfterConfirmation)
{
    prompts.queueReject();
    click(F + "/N2");
    EXPECT_TRUE(device->switches.isEmpty());
    EXPECT_TRUE(progressLog(dialog).isEmpty());

    prompts.queueAccept();
    click(F + "/N2");
    EXPECT_EQ(device->switches.size(), 1);
    device->switchAnswer = FirmwareDevice::Refuse;
    click(F + "/N2");
    device->switchAnswer = FirmwareDevice::Ignore;
    click(F + "/N2");
    EXPECT_EQ(progressLog(dialog),
              QStringList({QStringLiteral("[程序切换]"), QStringLiteral("[切换成功]"), QStringLiteral("[程序切换]"),
                           QStringLiteral("[切换失败]"), QStringLiteral("[程序切换]"),
                           QStringLiteral("[切换失败,设备无应答]")}));
    EXPECT_EQ(messages().first(), QStringLiteral("提示|真的要切换程序吗？"));
}

TEST_F(RemoteUpgradeTest, TheVersionQueryGoesOnTheConfigurationChannel)
{
    click(F + "/N3"); // no reply
    device->versionReply = QByteArray("\x04V1.2");
    click(F + "/N3");
    // Claiming 64 bytes where 4 came, it may be the rest of another reply:
    // no text of it is shown, and the query waits on for its own.
    device->versionReply = QByteArray("\x40V1.3");
    click(F + "/N3");
    device->versionReply = H("81");
    click(F + "/N3");
    EXPECT_EQ(device->versionQueries, 4);
    EXPECT_EQ(progressLog(dialog), QStringList({QStringLiteral("错误:设备无应答"), QStringLiteral("版本号：V1.2"),
                                                QStringLiteral("错误:设备无应答"), QStringLiteral("错误:设备返回$81")}));
    EXPECT_EQ(dialog->Remote()->RemoteType, 17);
    const QList<ConfigDevice::RemoteFrame>& frames = deviceOf("ABC00001").frames;
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last().type, 16);
    EXPECT_EQ(frames.last().payload, H("0D"));
}

TEST_F(RemoteUpgradeTest, AVersionQueryInsideADownloadLeavesTheDownloadWhole)
{
    device->versionReply = QByteArray("\x04V2.0");
    When query(clock, [&] { return device->blocks.size() == 1; }, [&] { click(F + "/N3"); });
    const QByteArray image = OneByteImage(3000, 0x81234);
    EXPECT_EQ(download(writeFile("h.bin", image)), 0);
    EXPECT_TRUE(query.done);
    EXPECT_EQ(device->image(0x80000, 3000), image);
    EXPECT_EQ(device->blocks.size(), 3);
    EXPECT_TRUE(progressLog(dialog).contains(QStringLiteral("版本号：V2.0")));
}

TEST_F(RemoteUpgradeTest, TwoDtusEachDownloadToTheirOwnDevice)
{
    FirmwareDevice& other = dtu("ABC00002", "BVT300 V1.8", G::OneByte);
    auto* second = openUpgrade<TfrmRemoteUpgrade>("ABC00002");
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, dialog);
    EXPECT_NE(second->Remote(), dialog->Remote());

    const QByteArray first = OneByteImage(3000, 0x81234);
    const QByteArray image2 = OneByteImage(2100, 0xB0010);
    const QString path2 = writeFile("two.bin", image2);
    // The second download starts while the first one waits.
    When start(clock, [&] { return device->blocks.size() == 1; }, [&] {
        chooseFile(path2);
        press(second, "suiButton2");
    });
    chooseFile(writeFile("one.bin", first));
    press(dialog, "suiButton2");
    EXPECT_EQ(dialog->LastResult(), 0);
    EXPECT_TRUE(start.done);
    EXPECT_EQ(second->LastResult(), 0);

    EXPECT_EQ(device->image(0x80000, first.size()), first);
    EXPECT_EQ(other.image(0xB0000, image2.size()), image2);
    EXPECT_EQ(device->blocks.size(), 3);
    EXPECT_EQ(other.blocks.size(), 3);
    EXPECT_EQ(progressLog(dialog).first(), QStringLiteral("[程序下载到80000地址]"));
    EXPECT_EQ(progressLog(second).first(), QStringLiteral("[程序下载到B0000地址]"));
    EXPECT_EQ(frameLog(second).first(), QStringLiteral("下行：2F 01 02 "));
}

TEST_F(RemoteUpgradeTest, ClosedWhileTheServiceRunsTheDownloadGoesOnHidden)
{
    const QByteArray image = OneByteImage(3000, 0x81234);
    bool hiddenMeanwhile = false;
    When closeIt(clock, [&] { return device->blocks.size() == 1; }, [&] {
        dialog->close();
        hiddenMeanwhile = dialog->isHidden();
    });
    EXPECT_EQ(download(writeFile("i.bin", image)), 0);
    EXPECT_TRUE(hiddenMeanwhile);
    EXPECT_EQ(device->image(0x80000, 3000), image);
    EXPECT_TRUE(dialog->isVisible()); // shown again at the end
    EXPECT_EQ(engine().FindDTU("ABC00001")->Extras().UpgradeForm, dialog);

    // Closed when idle: for good.
    QPointer<TfrmRemoteUpgrade> gone(dialog);
    dialog->close();
    EXPECT_EQ(engine().FindDTU("ABC00001")->Extras().UpgradeForm, nullptr);
    waitUntil([&] { return gone.isNull(); }, 10000);
    EXPECT_TRUE(gone.isNull());
}

TEST_F(RemoteUpgradeTest, StopServiceDuringAWaitEndsTheDownloadAndFreesTheDialog)
{
    QPointer<TfrmRemoteUpgrade> watched(dialog);
    device->blockAnswer = FirmwareDevice::Ignore; // the first block waits its 32 s
    const qint64 begin = clock.now();
    When stop(clock, [&] { return device->blocks.size() == 1; }, [&] { EXPECT_EQ(control.StopService(), 0); });
    chooseFile(writeFile("j.bin", OneByteImage(3000, 0x81234)));
    click(Start);
    EXPECT_TRUE(stop.done);
    EXPECT_LT(clock.now() - begin, 5000); // the wait ended at its next poll
    EXPECT_EQ(device->blocks.size(), 1);
    waitUntil([&] { return watched.isNull(); }, 10000);
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(control.remoteDialogs().OpenUpgradeCount(), 0);
}

TEST_F(RemoteUpgradeTest, StopServiceClosesADialogHiddenWhileItsDownloadGoesOn)
{
    QPointer<TfrmRemoteUpgrade> watched(dialog);
    When closeIt(clock, [&] { return device->blocks.size() == 1; }, [&] { dialog->close(); });
    When stop(clock, [&] { return device->blocks.size() == 2; }, [&] {
        EXPECT_TRUE(dialog->isHidden());
        EXPECT_EQ(control.StopService(), 0);
    });
    chooseFile(writeFile("l.bin", OneByteImage(5000, 0x81234)));
    click(Start);
    EXPECT_TRUE(stop.done);
    EXPECT_EQ(device->blocks.size(), 2);
    EXPECT_EQ(engine().FindDTU("ABC00001")->Extras().UpgradeForm, nullptr);
    waitUntil([&] { return watched.isNull(); }, 10000);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(RemoteUpgradeTest, DeInitDuringAWaitFreesEverything)
{
    QPointer<TfrmRemoteUpgrade> watched(dialog);
    device->blockAnswer = FirmwareDevice::Ignore;
    When deinit(clock, [&] { return device->blocks.size() == 1; }, [&] { control.DeInit(); });
    chooseFile(writeFile("k.bin", OneByteImage(3000, 0x81234)));
    click(Start);
    EXPECT_TRUE(deinit.done);
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(control.engine(), nullptr);
}
