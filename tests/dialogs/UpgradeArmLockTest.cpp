// The ARM download's worker against what the loop thread does meanwhile:
// a host that stops the service from inside the disconnect event of the
// DTU whose download waits for an acknowledgement (the worker then waits
// for the engine lock, which the host's handler must not hold), and the
// DTU logging in again, or deleted and added again, while the worker sends
// and polls (run under ThreadSanitizer too).
#include "UpgradeFixture.h"

#include "dialogs/upgradearm/TUpgradeThread.h"
#include "dialogs/upgradearm/TfrmUpgradeArm.h"
#include "engine/EngineEvents.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/LinkProtocol.h"
#include "support/ScriptedDtu.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <functional>
#include <utility>

using namespace quoritest;

namespace {

using G = FirmwareDevice::Generation;

class DisconnectHost : public NullEngineEvents {
public:
    std::function<void(const QByteArray&)> onDisconnect;
    void OnDTUDisconnect(const QByteArray& id) override
    {
        if (onDisconnect)
            onDisconnect(id);
    }
};

struct UpgradeArmLockTest : UpgradeFixture {
    DisconnectHost host;
    FirmwareDevice* device = nullptr;
    TfrmUpgradeArm* dialog = nullptr;

    void SetUp() override
    {
        UpgradeFixture::SetUp();
        control.setEvents(&host);
        device = &dtu("ARM00001", "BV RM5 V3.4", G::Arm);
        dialog = openUpgrade<TfrmUpgradeArm>("ARM00001");
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override
    {
        host.onDisconnect = nullptr;
        UpgradeFixture::TearDown();
        control.setEvents(nullptr);
    }
    bool running(TfrmUpgradeArm* d) const { return d->UpgradeThread() && d->UpgradeThread()->Running(); }

    // Real time, without running the loop: whether the worker is asleep
    // again on the clock (it got through whatever it did after waking).
    bool workerSleepsAgain()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000) {
            if (workerClock->nextWakeUp() > clock.now())
                return true;
            QThread::usleep(200);
        }
        return false;
    }
};

} // namespace

TEST_F(UpgradeArmLockTest, StoppingTheServiceInsideTheDisconnectOfADtuWhoseBlockAwaitsItsAcknowledgement)
{
    struct Row {
        const char* way;
        std::function<void()> close;
    };
    const Row rows[] = {
        {"CloseDTU", [&] { engine().CloseLink("ARM00001"); }},
        {"DeleteDTU", [&] { engine().RemoveDTU("ARM00001"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.way);
        if (!engine().Active) {
            ASSERT_EQ(control.StartService(0), 0);
            if (engine().FindDTU("ARM00001"))
                ASSERT_EQ(engine().RemoveDTU("ARM00001"), 0);
            devices.clear();
            firmware.clear();
            device = &dtu("ARM00001", "BV RM5 V3.4", G::Arm);
            dialog = openUpgrade<TfrmUpgradeArm>("ARM00001");
            ASSERT_NE(dialog, nullptr);
        }
        device->blockAnswer = FirmwareDevice::Ignore;
        QPointer<TfrmUpgradeArm> watched(dialog);
        chooseFile(writeFile("w.bin", ArmImage(5000)));
        click("TfrmUpgradeArm/suiButton2");
        ASSERT_TRUE(workerClock->runUntil([&] { return device->blocks.size() == 1 && workerClock->nextWakeUp() > 0; }));

        bool handled = false;
        bool polledInsideTheHandler = false;
        bool stopped = false;
        host.onDisconnect = [&](const QByteArray&) {
            if (std::exchange(handled, true))
                return;
            // The worker's next poll for the acknowledgement comes while the
            // handler runs; it reads the reply store under the lock.
            clock.pass(int(workerClock->nextWakeUp() - clock.now()));
            polledInsideTheHandler = workerSleepsAgain();
            // Stopping joins the worker: only safe while it can get the lock.
            if (polledInsideTheHandler)
                stopped = control.StopService() == 0;
        };
        row.close();
        host.onDisconnect = nullptr;
        EXPECT_TRUE(handled);
        EXPECT_TRUE(polledInsideTheHandler) << "the worker waited for the lock while the host's handler ran";
        if (!stopped)
            ASSERT_EQ(control.StopService(), 0);
        EXPECT_TRUE(stopped);
        EXPECT_FALSE(engine().Active);
        waitUntil([&] { return watched.isNull(); }, 2000);
        EXPECT_TRUE(watched.isNull());
    }
}

TEST_F(UpgradeArmLockTest, TheDtuLogsInAgainOverUdpWhileTheWorkerSendsItsBlocks)
{
    // The worker's blocks follow the DTU to its new transport and port: it
    // reads them under the lock while the loop thread records them.
    device->blockAnswer = FirmwareDevice::Ignore;
    chooseFile(writeFile("u.bin", ArmImage(5000)));
    click("TfrmUpgradeArm/suiButton2");
    ASSERT_TRUE(workerClock->runUntil([&] { return device->blocks.size() == 1; }));

    ScriptedUdpDtu udp;
    udp.port = port();
    udp.login("ARM00001", "123456");
    ASSERT_TRUE(waitUntil([&] { return engine().FindDTU("ARM00001")->Protocol == cpUdp; }));
    const auto framesFromTheCenter = [](const QList<QByteArray>& datagrams) {
        return std::count_if(datagrams.begin(), datagrams.end(),
                             [](const QByteArray& d) { return !d.isEmpty() && IsRemotePacketType(quint8(d[0])); });
    };
    // The unanswered block goes again after its 32 s, now over UDP.
    ASSERT_TRUE(workerClock->runUntil([&] { return framesFromTheCenter(udp.datagrams) >= 1; }));

    // Heartbeats from another port (a NAT that moved it): the next try
    // goes there.
    ScriptedUdpDtu moved;
    moved.port = port();
    moved.send(BuildHeartbeat("ARM00001"));
    ASSERT_TRUE(waitUntil([&] { return engine().FindDTU("ARM00001")->PeerPort == moved.endpoint.localPort(); }));
    ASSERT_TRUE(workerClock->runUntil([&] { return framesFromTheCenter(moved.datagrams) >= 1; }));
    EXPECT_TRUE(running(dialog));
}

TEST_F(UpgradeArmLockTest, TheDtuIsDeletedAndAddedAgainWhileTheWorkerPollsForItsAcknowledgement)
{
    // The worker looks the DTU up by its ID at every poll: it meets the
    // DTU gone (which is no error of the host's calls: the last error the
    // host asks for stays its own), then a new one whose rarer fields the
    // loop thread makes while the worker looks at them. Each act follows
    // the worker's wake-up at once, so that the two threads meet.
    device->blockAnswer = FirmwareDevice::Ignore;
    chooseFile(writeFile("d.bin", ArmImage(5000)));
    click("TfrmUpgradeArm/suiButton2");
    ASSERT_TRUE(workerClock->runUntil([&] { return device->blocks.size() == 1; }));
    const auto whileItPolls = [&](const std::function<void()>& act) {
        ASSERT_TRUE(workerSleepsAgain());
        clock.pass(int(workerClock->nextWakeUp() - clock.now()));
        act();
        ASSERT_TRUE(workerSleepsAgain());
    };

    ASSERT_EQ(engine().RemoveDTU("ARM00001"), 0);
    devices.clear();
    firmware.clear();
    whileItPolls([&] { ASSERT_EQ(engine().RegisterDTU("OTHER001", "123456"), 0); });
    whileItPolls([] {}); // a poll that meets the DTU gone
    EXPECT_EQ(engine().LastError(), 0); // what GetLastError answers after the host's AddDTU

    whileItPolls([&] { ASSERT_EQ(engine().RegisterDTU("ARM00001", "123456"), 0); });
    ASSERT_EQ(engine().FindDTU("ARM00001")->ExtrasIfAny(), nullptr);
    whileItPolls([&] { ASSERT_EQ(engine().SetUserInfo("ARM00001", 2, "<p>page</p>"), 0); }); // makes them
    whileItPolls([] {});
    EXPECT_TRUE(running(dialog));
}
