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

#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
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
