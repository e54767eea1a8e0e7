// Every way the engine closes a DTU's link tells the host with the engine
// lock free: a host's handler may show a box (the drive thread must go on
// sending meanwhile) or stop the service, which joins download workers that
// wait for the lock.
#include "DownstreamSupport.h"

#include "engine/protocol/LoginPacket.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

const QByteArray Holder = "HOLDER01";
const QByteArray Claimant = "CLAIMS01";

// Whether another thread can take the lock within a while (the drive
// thread holds it only for a pass at a time).
bool freeForOtherThreads(std::recursive_mutex& lock)
{
    return std::async(std::launch::async, [&lock] {
               for (int i = 0; i < 500; ++i) {
                   if (lock.try_lock()) {
                       lock.unlock();
                       return true;
                   }
                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
               }
               return false;
           })
        .get();
}

// Notes each event, and whether the engine lock was held while it ran.
class LockCheckingEvents : public RecordingEvents {
public:
    std::recursive_mutex* lock = nullptr;

    void OnDTUDisconnect(const QByteArray& id) override { check([&] { RecordingEvents::OnDTUDisconnect(id); }); }
    void OnPingResult(const QByteArray& id, int result) override
    {
        check([&] { RecordingEvents::OnPingResult(id, result); });
    }
    void OnDTULogin(const QByteArray& id, const QByteArray& pwd, int status) override
    {
        check([&] { RecordingEvents::OnDTULogin(id, pwd, status); });
    }

private:
    template <class Record> void check(Record&& record)
    {
        record();
        if (lock && !freeForOtherThreads(*lock))
            lines << "under the lock: " + lines.last();
    }
};

QByteArray framedLogin(const QByteArray& id, const QByteArray& identity)
{
    return FramePacket(LoginWithIdentity(id, identity));
}

} // namespace

TEST(EventsOutsideTheLock, EveryWayALinkIsClosedTellsTheHostWithTheLockFree)
{
    struct Row {
        const char* way;
        std::function<void(TQuorilink&)> close;
    };
    const Row rows[] = {
        {"CloseDTU", [](TQuorilink& c) { c.engine()->CloseLink(Holder); }},
        {"CloseAllDTU", [](TQuorilink& c) { c.engine()->CloseAllLinks(); }},
        {"DeleteDTU", [](TQuorilink& c) { c.engine()->RemoveDTU(Holder); }},
        {"DeleteAllDTU", [](TQuorilink& c) { c.engine()->RemoveAllDTUs(); }},
        {"the watchdog giving up its ping",
         [](TQuorilink& c) {
             TDataCenter& e = *c.engine();
             ASSERT_EQ(e.StartPing(Holder, 1), 0);
             e.FindDTU(Holder)->AutoPing = true;
             for (int tick = 0; tick < 4; ++tick) {
                 e.FindDTU(Holder)->PingDeadline = 0;
                 c.WatchdogTimerTick();
             }
         }},
        {"another DTU claiming its identity",
         [](TQuorilink& c) {
             auto& server = *c.engine()->SocketSet->Server;
             server.deliver(server.acceptDetached("127.0.0.9", 5002), framedLogin(Claimant, "IDENT-1"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.way);
        TQuorilink control;
        LockCheckingEvents events;
        control.setEvents(&events);
        ASSERT_EQ(control.Init(), 0);
        ASSERT_EQ(control.StartService(0), 0);
        TDataCenter& engine = *control.engine();
        events.lock = &engine.Lock;
        ASSERT_EQ(engine.RegisterDTU(Holder, "123456"), 0);
        ASSERT_EQ(engine.RegisterDTU(Claimant, "123456"), 0);
        auto& server = *engine.SocketSet->Server;
        server.deliver(server.acceptDetached("127.0.0.9", 5001), framedLogin(Holder, "IDENT-1"));
        ASSERT_TRUE(engine.IsOnline(Holder));
        events.lines.clear();

        row.close(control);
        EXPECT_TRUE(events.lines.contains("Disconnect HOLDER01")) << events.lines.join(" | ").toStdString();
        EXPECT_TRUE(events.lines.filter("under the lock").isEmpty()) << events.lines.join(" | ").toStdString();
        control.DeInit();
        control.setEvents(nullptr);
    }
}
