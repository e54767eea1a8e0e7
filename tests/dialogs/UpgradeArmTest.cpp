// The ARM firmware download dialog against a firmware device over
// loopback: the download in its worker (paced a second a block, in virtual
// time), the image reassembled by the device, non-standard images, refused
// and unanswered requests, refused blocks, cancel, the start address, the
// switch and the version query, two DTUs at once, and closing, stopping
// the service or de-initialising while the worker runs or waits on the GUI
// thread.
#include "UpgradeFixture.h"
#include "support/FifoFile.h"
#include "support/HexText.h"

#include "dialogs/upgradearm/TUpgradeThread.h"
#include "dialogs/upgradearm/TfrmUpgradeArm.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QProgressBar>

using namespace quoritest;

namespace {

const QString F = QStringLiteral("TfrmUpgradeArm");
const QString Start = F + "/suiButton2";
const QString Cancel = F + "/suiButton3";
using G = FirmwareDevice::Generation;

// Prompts that answer through a function (a test acting inside a prompt).
class ActingPrompts : public Prompts {
public:
    explicit ActingPrompts(std::function<PromptAnswer(const PromptRequest&)> answer) : answer_(std::move(answer)) {}
    PromptAnswer ask(const PromptRequest& request) override
    {
        ++asked;
        return answer_(request);
    }
    int asked = 0;

private:
    std::function<PromptAnswer(const PromptRequest&)> answer_;
};

struct UpgradeArmTest : UpgradeFixture {
    FirmwareDevice* device = nullptr;
    TfrmUpgradeArm* dialog = nullptr;

    void SetUp() override
    {
        UpgradeFixture::SetUp();
        device = &dtu("ARM00001", "BV RM5 V3.4", G::Arm);
        dialog = openUpgrade<TfrmUpgradeArm>("ARM00001");
        ASSERT_NE(dialog, nullptr);
    }

    bool running(TfrmUpgradeArm* d) const { return d->UpgradeThread() && d->UpgradeThread()->Running(); }
    // Runs the worker's download to its end.
    bool finish(TfrmUpgradeArm* d)
    {
        return workerClock->runUntil([&] { return !running(d); });
    }
    int download(const QString& path)
    {
        chooseFile(path);
        click(Start);
        EXPECT_TRUE(finish(dialog));
        return dialog->LastResult();
    }
    // The commands the device saw, in order: request, block and switch
    // frames by their command word and command.
    QStringList commands() const
    {
        QStringList out;
        for (const ConfigDevice::RemoteFrame& f : const_cast<UpgradeArmTest*>(this)->deviceOf("ARM00001").frames)
            if (f.type == rtUpgrade)
                out << QString::fromLatin1(f.payload.left(3).toHex().toUpper());
        return out;
    }
};

} // namespace

TEST_F(UpgradeArmTest, TheWindowHasItsComponents)
{
    EXPECT_EQ(get(F).toString(), QStringLiteral("ARM32固件升级程序 V3.4"));
    EXPECT_EQ(get(F + "/lbDTUInfo").toString(), QStringLiteral("DTUID:ARM00001"));
    EXPECT_TRUE(visible(Start));
    EXPECT_FALSE(visible(Cancel));
    EXPECT_FALSE(visible(F + "/CheckBox2"));
    EXPECT_EQ(get(F + "/N7").toString(), QStringLiteral("设置下载起始地址"));
    EXPECT_EQ(lines(F + "/StatusBar1"),
              QStringList({QStringLiteral("串口状态："), "", QStringLiteral("操作结果："), ""}));
    ASSERT_NE(dialog->UpgradeThread(), nullptr);
    EXPECT_FALSE(running(dialog));
    EXPECT_EQ(dialog->RequestValues().commandWord, 0xE002);
    EXPECT_EQ(dialog->RequestValues().requestParam, "NULL");
}

TEST_F(UpgradeArmTest, AWholeDownloadRunsInTheWorkerOneSecondABlock)
{
    const QByteArray image = ArmImage(1500);
    const QString path = writeFile("arm.bin", image);
    chooseFile(path);
    const qint64 begin = clock.now();
    click(Start);
    // The click returns at once; the worker does the rest.
    EXPECT_TRUE(visible(Cancel));
    ASSERT_TRUE(finish(dialog));
    EXPECT_EQ(dialog->LastResult(), 0);

    ASSERT_EQ(device->requests.size(), 1);
    EXPECT_EQ(device->requests[0].payload, H("E00201" "00000108"));
    EXPECT_EQ(device->blockAddresses(), QList<quint32>({0, 0x400}));
    // Each block waits a second before it goes.
    EXPECT_GE(device->blocks[0].at - device->requests[0].at, 1000);
    EXPECT_GE(device->blocks[1].at - device->blocks[0].at, 1000);
    EXPECT_GE(device->switches.value(0) - device->blocks[1].at, 1000);
    EXPECT_GE(device->blocks[0].at - begin, 1000);
    for (const FirmwareDevice::Block& b : device->blocks)
        EXPECT_EQ(b.commandWord, 0xE002);
    EXPECT_EQ(device->blocks[1].data, image.mid(1024) + QByteArray(548, char(0xFF))); // 476 bytes of the file
    EXPECT_EQ(device->image(0, image.size()), image);
    EXPECT_EQ(commands(), QStringList({"E00201", "E00202", "E00202", "E00204"}));

    EXPECT_EQ(progressLog(dialog),
              QStringList({QStringLiteral("[程序文件名：") + path, QStringLiteral("[请求下载]"),
                           QStringLiteral("[允许下载]"), QStringLiteral("[程序下载中...]"),
                           QStringLiteral("[地址0下载成功]"), QStringLiteral("[地址400下载成功]"),
                           QStringLiteral("[下载完成，程序切换]"), QStringLiteral("[切换成功]")}));
    const QStringList frames = frameLog(dialog);
    ASSERT_EQ(frames.size(), 8);
    EXPECT_EQ(frames[0], QStringLiteral("下行：E0 02 01 00 00 01 08 "));
    EXPECT_EQ(frames[1], QStringLiteral("上行：00 F0 "));
    EXPECT_EQ(result(F), QStringLiteral("[地址400下载成功]"));
    EXPECT_EQ(dialog->findChild<QProgressBar*>("ProgressBar1")->value(), 100);
    EXPECT_EQ(tones.played, QList<int>({1047, 1109, 1175}));
    // The buttons stay as they are until "取消下载" is pressed.
    EXPECT_TRUE(visible(Cancel));
    EXPECT_FALSE(visible(Start));
}

TEST_F(UpgradeArmTest, BlankBlocksCostNoPause)
{
    QByteArray image = ArmImage(5 * 1024);
    image.replace(1024, 3 * 1024, QByteArray(3 * 1024, char(0xFF)));
    EXPECT_EQ(download(writeFile("blank.bin", image)), 0);
    EXPECT_EQ(device->blockAddresses(), QList<quint32>({0, 0x400, 0xC00, 0x1000}));
    EXPECT_TRUE(progressLog(dialog).contains(QStringLiteral("[地址800为全FF包，已跳过该包")));
    EXPECT_EQ(device->image(0, image.size()), image);
    // Four blocks, four pauses (and one before the switch): the skipped one costs none.
    EXPECT_LT(device->switches.value(0) - device->requests[0].at, 6000);
}

TEST_F(UpgradeArmTest, ANonStandardImageIsDownloadedOnlyWhenConfirmed)
{
    const QByteArray image = ArmImage(1200, H("AABBCC05"));
    const QString path = writeFile("odd.bin", image);
    chooseFile(path);
    prompts.queueReject();
    click(Start);
    ASSERT_TRUE(finish(dialog));
    EXPECT_EQ(dialog->LastResult(), -5);
    EXPECT_TRUE(device->requests.isEmpty());
    EXPECT_EQ(messages(), QStringList({QStringLiteral("提示|文件非正常的程序固件!继续吗？")}));

    prompts.clear();
    chooseFile(path);
    prompts.queueAccept();
    click(Start);
    ASSERT_TRUE(finish(dialog));
    EXPECT_EQ(dialog->LastResult(), 0);
    ASSERT_EQ(device->requests.size(), 1);
    EXPECT_EQ(device->requests[0].param, H("AABBCC05"));
    EXPECT_EQ(device->image(0, image.size()), image);
}

TEST_F(UpgradeArmTest, FileErrorsEndTheDownloadBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> bytes;
        int result;
        QString message;
        bool fifo = false;
    };
    const Case cases[] = {
        {"empty file", QByteArray(), -5, QStringLiteral("文件非法!")},
        {"shorter than bytes 4 to 7", H("00112233445566"), -5, QStringLiteral("文件非法!")},
        {"missing file", std::nullopt, -4, QStringLiteral("读取文件失败!")},
        {"larger than the buffer", ArmImage(512005), -4, QStringLiteral("读取文件失败!")},
        // Refused at once rather than waited on by the worker.
        {"a FIFO nobody writes to", std::nullopt, -4, QStringLiteral("读取文件失败!"), true},
    };
    const FifoFile fifo(files.filePath("pipe.bin"));
    ASSERT_TRUE(fifo.made());
    for (const Case& c : cases) {
        prompts.clear();
        const QString path = c.fifo ? fifo.path() : c.bytes ? writeFile("x.bin", *c.bytes) : files.filePath("none.bin");
        EXPECT_EQ(download(path), c.result) << c.name;
        EXPECT_EQ(messages(), QStringList({"|" + c.message})) << c.name;
    }
    EXPECT_TRUE(device->requests.isEmpty());
}

TEST_F(UpgradeArmTest, RequestAnswers)
{
    // Unanswered: asked again after 20 s; then refused with 00 F1.
    device->requestAnswers = {{FirmwareDevice::Ignore}, {FirmwareDevice::Other}, {FirmwareDevice::Refuse}};
    EXPECT_EQ(download(writeFile("r.bin", ArmImage(1100))), -1);
    ASSERT_EQ(device->requests.size(), 3);
    EXPECT_GE(device->requests[1].at - device->requests[0].at, 19900);
    EXPECT_EQ(progressLog(dialog).mid(1), QStringList({QStringLiteral("[请求下载]"), QStringLiteral("等待应答中..."),
                                                       QStringLiteral("[禁止下载]")}));
    EXPECT_EQ(result(F), QStringLiteral("[禁止下载]"));
    EXPECT_TRUE(device->blocks.isEmpty());

    // Cancelled while nobody answers: the last request's result.
    device->requestAnswer = FirmwareDevice::Ignore;
    click(Cancel);
    chooseFile(writeFile("r.bin", ArmImage(1100)));
    click(Start);
    ASSERT_TRUE(workerClock->runUntil([&] { return device->requests.size() == 4; }));
    click(Cancel);
    ASSERT_TRUE(finish(dialog));
    EXPECT_EQ(dialog->LastResult(), -2);
}

TEST_F(UpgradeArmTest, ARefusedBlockIsRepeatedAfterASecondMore)
{
    device->blockAnswers[0x400] = {{FirmwareDevice::Refuse}};
    const QByteArray image = ArmImage(3000);
    EXPECT_EQ(download(writeFile("f.bin", image)), 0);
    EXPECT_EQ(device->blockAddresses(), QList<quint32>({0, 0x400, 0x400, 0x800}));
    EXPECT_GE(device->blocks[2].at - device->blocks[1].at, 2000);
    EXPECT_EQ(device->image(0, image.size()), image);
    EXPECT_TRUE(progressLog(dialog).contains(QStringLiteral("[地址400下载失败]")));
}

TEST_F(UpgradeArmTest, CancelStopsTheWorkerAtItsNextCheck)
{
    // The second block's acknowledgement never comes, so the worker is
    // still waiting for it when "取消下载" is pressed, whatever the load.
    device->blockAnswers[0x400] = {{FirmwareDevice::Ignore}};
    chooseFile(writeFile("c.bin", ArmImage(6000)));
    click(Start);
    ASSERT_TRUE(workerClock->runUntil([&] { return device->blocks.size() == 2; }));
    click(Cancel);
    EXPECT_TRUE(visible(Start));
    ASSERT_TRUE(finish(dialog));
    EXPECT_EQ(dialog->LastResult(), -10);
    EXPECT_EQ(device->blocks.size(), 2);
    EXPECT_EQ(progressLog(dialog).last(), QStringLiteral("[下载被取消]"));

    // Ctrl+A in the frame log starts it again.
    chooseFile(writeFile("c.bin", ArmImage(1024)));
    key(F + "/Memo1", "Ctrl+A");
    EXPECT_TRUE(visible(Cancel));
    ASSERT_TRUE(finish(dialog));
    EXPECT_EQ(dialog->LastResult(), 0);
    EXPECT_EQ(device->blocks.size(), 3);
}

TEST_F(UpgradeArmTest, AStartWhileACancelledDownloadStillRunsIsRefusedAndTheCancelHolds)
{
    // "取消下载" while the worker waits for the second block's
    // acknowledgement, then "开始下载" at once with another file ready: the
    // worker's download is not started again, and stops at its next check.
    device->blockAnswers[0x400] = {{FirmwareDevice::Ignore}};
    const QString other = writeFile("other.bin", ArmImage(1024));
    chooseFile(writeFile("first.bin", ArmImage(6000)));
    click(Start);
    ASSERT_TRUE(workerClock->runUntil([&] { return device->blocks.size() == 2; }));
    click(Cancel);
    chooseFile(other);
    click(Start);
    EXPECT_EQ(result(F), QStringLiteral("[上一次下载尚未结束，请稍后再试]"));
    EXPECT_TRUE(visible(Start));
    ASSERT_TRUE(finish(dialog));
    EXPECT_EQ(dialog->LastResult(), -10);
    EXPECT_EQ(device->blocks.size(), 2);
    EXPECT_TRUE(device->switches.isEmpty());
    EXPECT_TRUE(progressLog(dialog).contains(QStringLiteral("[上一次下载尚未结束，请稍后再试]")));
    EXPECT_EQ(progressLog(dialog).last(), QStringLiteral("[下载被取消]"));

    // Once it ended, a start starts, with the file still to be chosen.
    click(Start);
    ASSERT_TRUE(finish(dialog));
    EXPECT_EQ(dialog->LastResult(), 0);
    EXPECT_EQ(device->blocks.size(), 3);
    EXPECT_EQ(device->switches.size(), 1);
}

TEST_F(UpgradeArmTest, ACancelGivesUpAFileReadThatBlocks)
{
    HungImageFiles hung;
    const QString path = writeFile("hung.bin", ArmImage(1024));
    chooseFile(path);
    click(Start);
    ASSERT_TRUE(waitUntil([&] { return hung.started() == 1; }));
    click(Cancel);
    ASSERT_TRUE(finish(dialog));
    EXPECT_EQ(dialog->LastResult(), -10);
    EXPECT_EQ(progressLog(dialog).last(), QStringLiteral("[下载被取消]"));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(hung.reading(), 1); // still waiting on its file, given up

    // Tried again while that read still waits, the file is not read again.
    prompts.clear();
    EXPECT_EQ(download(path), -4);
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(messages(), QStringList({QStringLiteral("|读取文件失败!")}));
    EXPECT_EQ(hung.started(), 1);

    // Once the file lets the old read go, it downloads.
    hung.release();
    ASSERT_TRUE(waitUntil([&] { return !ImageFileWaitedOn(path); }));
    click(Cancel);
    EXPECT_EQ(download(path), 0);
    EXPECT_EQ(device->switches.size(), 1);
}

TEST_F(UpgradeArmTest, AStartAddressChangesTheCommandWordAndTheRequest)
{
    prompts.queueText("0"); // no whole byte
    click(F + "/N7");
    prompts.queueReject();
    click(F + "/N7");
    // More than the download request can carry within the link's limit.
    const qsizetype largest = MaxTcpPacketLength - LinkLayout::RemotePayloadOffset - 3;
    prompts.queueText(QString(2 * (largest + 1), QLatin1Char('A')));
    click(F + "/N7");
    EXPECT_EQ(dialog->RequestValues().commandWord, 0xE002);
    prompts.queueText("08004");
    click(F + "/N7");
    EXPECT_EQ(progressLog(dialog), QStringList({QStringLiteral("下载地址设置失败"), QStringLiteral("下载地址设置失败"),
                                                QStringLiteral("下载地址设置为：08004")}));
    EXPECT_EQ(dialog->RequestValues().commandWord, 0x002E);
    const QList<ScriptedPrompts::Shown> shown = prompts.shown();
    EXPECT_EQ(shown.last().caption, QStringLiteral("地址设定"));
    EXPECT_EQ(shown.last().text, QStringLiteral("请输入地址（HEX格式）"));

    EXPECT_EQ(download(writeFile("s.bin", ArmImage(1500))), 0);
    EXPECT_EQ(commands(), QStringList({"002E01", "002E02", "002E02", "002E04"}));
    // The address set is what the download asks for.
    EXPECT_EQ(device->requests[0].param, H("0800"));

    // The longest address still reaches the DTU whole.
    const QByteArray longest(largest, char(0xAB));
    prompts.queueText(QString::fromLatin1(longest.toHex()));
    click(F + "/N7");
    EXPECT_EQ(dialog->RequestValues().requestParam, longest);
    EXPECT_EQ(download(writeFile("s.bin", ArmImage(1500))), 0);
    EXPECT_EQ(device->requests.last().param, longest);
}

TEST_F(UpgradeArmTest, SwitchAndVersionFromTheMenu)
{
    prompts.queueAccept();
    click(F + "/N2");
    device->switchAnswer = FirmwareDevice::Ignore;
    prompts.queueAccept();
    click(F + "/N2");
    click(F + "/N3"); // no reply
    device->versionReply = H("E001") + char(40) + H("0000") + "RM5-3.4"; // claims 37 bytes, 7 came
    click(F + "/N3");
    EXPECT_EQ(device->switches.size(), 2);
    EXPECT_EQ(progressLog(dialog),
              QStringList({QStringLiteral("[程序切换]"), QStringLiteral("[切换成功]"), QStringLiteral("[程序切换]"),
                           QStringLiteral("[切换失败,设备无应答]"), QStringLiteral("错误:设备无应答"),
                           QStringLiteral("版本号：RM5-3.4")}));
    EXPECT_EQ(deviceOf("ARM00001").frames.last().type, 16);
    EXPECT_EQ(dialog->Remote()->RemoteType, 17);
}

TEST_F(UpgradeArmTest, TwoDtusDownloadAtOnce)
{
    FirmwareDevice& other = dtu("ARM00002", "WB-3 V2", G::Arm);
    auto* second = openUpgrade<TfrmUpgradeArm>("ARM00002");
    ASSERT_NE(second, nullptr);
    const QByteArray a = ArmImage(2500);
    const QByteArray b = ArmImage(3100, H("01020308"));
    chooseFile(writeFile("a.bin", a));
    press(dialog, "suiButton2");
    ASSERT_TRUE(workerClock->runUntil([&] { return !prompts.shown().isEmpty(); }));
    chooseFile(writeFile("b.bin", b));
    press(second, "suiButton2");
    ASSERT_TRUE(workerClock->runUntil([&] { return !running(dialog) && !running(second); }));

    EXPECT_EQ(dialog->LastResult(), 0);
    EXPECT_EQ(second->LastResult(), 0);
    EXPECT_EQ(device->image(0, a.size()), a);
    EXPECT_EQ(other.image(0, b.size()), b);
    EXPECT_EQ(other.requests.value(0).param, H("01020308"));
    // They ran side by side: each one's blocks fall between the other's.
    EXPECT_LT(other.blocks.first().at, device->blocks.last().at);
    EXPECT_LT(device->blocks.first().at, other.blocks.last().at);
    EXPECT_TRUE(progressLog(second).contains(QStringLiteral("[地址800下载成功]")));
    EXPECT_EQ(progressLog(dialog).filter(QStringLiteral("下载成功")).size(), 3);
    EXPECT_EQ(progressLog(second).filter(QStringLiteral("下载成功")).size(), 4);
}

TEST_F(UpgradeArmTest, ClosedWhileTheServiceRunsTheDownloadGoesOnHidden)
{
    const QByteArray image = ArmImage(2500);
    chooseFile(writeFile("h.bin", image));
    click(Start);
    ASSERT_TRUE(workerClock->runUntil([&] { return device->blocks.size() == 1; }));
    dialog->close();
    EXPECT_TRUE(dialog->isHidden());
    EXPECT_FALSE(dialog->ClosingFlag());
    ASSERT_TRUE(finish(dialog));
    EXPECT_EQ(device->image(0, image.size()), image);
    EXPECT_TRUE(dialog->isVisible());

    // "取消下载" was not pressed: closing still only hides.
    dialog->close();
    EXPECT_TRUE(dialog->isHidden());
    EXPECT_EQ(engine().FindDTU("ARM00001")->Extras().UpgradeForm, dialog);
    control.RemoteUpgrade("ARM00001"); // shows the same dialog again
    EXPECT_TRUE(dialog->isVisible());
    click(Cancel);
    QPointer<TfrmUpgradeArm> gone(dialog);
    dialog->close();
    EXPECT_EQ(engine().FindDTU("ARM00001")->Extras().UpgradeForm, nullptr);
    waitUntil([&] { return gone.isNull(); }, 10000);
    EXPECT_TRUE(gone.isNull());
}

TEST_F(UpgradeArmTest, StopServiceWhileTheWorkerWaitsJoinsItAndFreesTheDialog)
{
    // In each state the worker can be in: pausing before a block, waiting
    // for an acknowledgement, waiting for a request's answer.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<bool()> reached;
    };
    const Case cases[] = {
        {"pausing", [] {}, [&] { return device->blocks.size() == 1; }},
        {"awaiting an acknowledgement", [&] { device->blockAnswer = FirmwareDevice::Ignore; },
         [&] { return device->blocks.size() == 1; }},
        {"awaiting permission", [&] { device->requestAnswer = FirmwareDevice::Ignore; },
         [&] { return device->requests.size() == 1; }},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(control.StartService(0), 0) << c.name;
        device = &dtu("ARM00002", "RM5", G::Arm);
        c.arrange();
        dialog = openUpgrade<TfrmUpgradeArm>("ARM00002");
        ASSERT_NE(dialog, nullptr) << c.name;
        QPointer<TfrmUpgradeArm> watched(dialog);
        chooseFile(writeFile("w.bin", ArmImage(5000)));
        press(dialog, "suiButton2");
        ASSERT_TRUE(workerClock->runUntil(c.reached)) << c.name;
        const qsizetype blocks = device->blocks.size();

        ASSERT_EQ(control.StopService(), 0) << c.name;
        EXPECT_TRUE(dialog->ClosingFlag()) << c.name;
        EXPECT_TRUE(dialog->UpgradeThread()->Finished()) << c.name; // joined before the handle went
        EXPECT_EQ(dialog->Remote(), nullptr) << c.name;
        waitUntil([&] { return watched.isNull(); }, 10000);
        EXPECT_TRUE(watched.isNull()) << c.name;
        clock.pass(3000);
        EXPECT_EQ(device->blocks.size(), blocks) << c.name;

        ASSERT_EQ(engine().RemoveDTU("ARM00002"), 0);
        devices.pop_back();
        firmware.pop_back();
    }
}

TEST_F(UpgradeArmTest, AWorkerWaitingOnTheGuiThreadIsNotLeftWaitingByAJoin)
{
    // The worker's first act is to ask for the file. The GUI thread has not
    // served the question yet when the service stops: the worker must not
    // wait for it while the GUI thread waits for the worker.
    QPointer<TfrmUpgradeArm> watched(dialog);
    click(Start);
    // Without running the loop: the question stays unserved.
    QElapsedTimer waited;
    waited.start();
    while (!dialog->WorkerAsking() && waited.elapsed() < 5000)
        QThread::usleep(100);
    ASSERT_TRUE(dialog->WorkerAsking());
    ASSERT_EQ(control.StopService(), 0);
    EXPECT_TRUE(dialog->UpgradeThread()->Finished());
    waitUntil([&] { return watched.isNull(); }, 10000);
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(prompts.shown().isEmpty()); // the question was never put

    // And inside the question: the service stops while the box is open.
    ASSERT_EQ(control.StartService(0), 0);
    FirmwareDevice& second = dtu("ARM00002", "RM5", G::Arm);
    auto* other = openUpgrade<TfrmUpgradeArm>("ARM00002");
    ASSERT_NE(other, nullptr);
    QPointer<TfrmUpgradeArm> watchedOther(other);
    const QString path = writeFile("q.bin", ArmImage(1500, H("00000005")));
    ActingPrompts acting([&](const PromptRequest& r) -> PromptAnswer {
        if (r.kind == PromptKind::OpenFile)
            return {true, path};
        EXPECT_EQ(control.StopService(), 0);
        return {true, {}};
    });
    ScopedPrompts scope(acting);
    press(other, "suiButton2");
    ASSERT_TRUE(waitUntil([&] { return watchedOther.isNull(); }, 5000));
    EXPECT_EQ(acting.asked, 2);
    EXPECT_TRUE(second.requests.isEmpty());
}

TEST_F(UpgradeArmTest, StopServiceClosesADialogHiddenWhileItsDownloadGoesOn)
{
    QPointer<TfrmUpgradeArm> watched(dialog);
    chooseFile(writeFile("hidden.bin", ArmImage(5000)));
    click(Start);
    ASSERT_TRUE(workerClock->runUntil([&] { return device->blocks.size() == 1; }));
    dialog->close();
    ASSERT_TRUE(dialog->isHidden());
    ASSERT_FALSE(dialog->ClosingFlag());
    ASSERT_EQ(control.StopService(), 0);
    EXPECT_EQ(engine().FindDTU("ARM00001")->Extras().UpgradeForm, nullptr);
    waitUntil([&] { return watched.isNull(); }, 10000);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(UpgradeArmTest, StopServiceClosesTheDialogOfADtuRemovedDuringItsDownload)
{
    QPointer<TfrmUpgradeArm> watched(dialog);
    chooseFile(writeFile("removed.bin", ArmImage(5000)));
    click(Start);
    ASSERT_TRUE(workerClock->runUntil([&] { return device->blocks.size() == 1; }));
    ASSERT_EQ(engine().RemoveDTU("ARM00001"), 0); // the dialog stays open
    ASSERT_FALSE(watched.isNull());
    ASSERT_EQ(control.StopService(), 0);
    waitUntil([&] { return watched.isNull(); }, 10000);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(UpgradeArmTest, DeInitWhileTheWorkerRunsFreesEverything)
{
    QPointer<TfrmUpgradeArm> watched(dialog);
    chooseFile(writeFile("d.bin", ArmImage(5000)));
    click(Start);
    ASSERT_TRUE(workerClock->runUntil([&] { return device->blocks.size() == 1; }));
    EXPECT_EQ(control.DeInit(), 0);
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(control.engine(), nullptr);
}
