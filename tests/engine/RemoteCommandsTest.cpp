// Extension and configuration commands, and the remote-channel handle, as
// a DTU on loopback sees them.
#include "OnlineDtuFixture.h"

#include "engine/RemoteCOM.h"
#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"

#include <atomic>
#include <functional>
#include <thread>

using quoritest::ScriptedTcpDtu;

namespace {

struct RemoteCommandsTest : OnlineDtuFixture {
    // The next remote frame the DTU receives: type and payload.
    std::pair<int, QByteArray> nextFrame(ScriptedTcpDtu& dtu)
    {
        // If no packet arrives the result is {-1, empty}, so a comparison against an expected
        // frame fails. Every frame must also carry the fixture's ID and password.
        QByteArray packet;
        if (!dtu.next(packet))
            return {-1, {}};
        const RemotePacketFields f = ParseRemotePacket(packet);
        EXPECT_EQ(f.id, id);
        EXPECT_EQ(f.password, pwd);
        return {f.type, f.payload};
    }
    void loginWithVersion(ScriptedTcpDtu& dtu, const QByteArray& version)
    {
        // This works like loginTcp but sends the given version text. It consumes the login answer
        // and waits for the host's successful Login event.
        ASSERT_TRUE(dtu.connect(servicePort()));
        dtu.login(id, pwd, LoginLayout::FullLength, 0, 0, {}, version);
        QByteArray answer;
        ASSERT_TRUE(dtu.next(answer));
        ASSERT_TRUE(waitForLine("Login ABC00001 123456 0"));
    }
};

} // namespace

TEST_F(RemoteCommandsTest, ExpioOnAShiftedVersionSendsItsOwnCode)
{
    ScriptedTcpDtu dtu;
    loginWithVersion(dtu, "BVT E1.2 A");
    // The return counts the whole frame: 15 bytes besides the 5-byte payload, which is 20.
    EXPECT_EQ(engine().EXPIO(id, 2, 0x0102, 0x0304), 1 + 8 + 6 + 5);
    // After this version's login, port 2 is sent as code 01 instead of the 03 a plain login uses.
    // The two 16-bit values follow big-endian: 0102, then 0304.
    EXPECT_EQ(nextFrame(dtu), std::make_pair(32, hexBytes("0101020304")));
    engine().EXPIO(id, 0, 0xFFFF, 0);
    // Port 0 becomes 03 here, against 05 normally, so every code is shifted down by 2.
    EXPECT_EQ(nextFrame(dtu), std::make_pair(32, hexBytes("03FFFF0000")));
}

TEST_F(RemoteCommandsTest, EachCommandBuildsItsPayload)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    // Each row is a call, the frame type the DTU should receive and the payload as hex.
    struct Case {
        const char* what;
        std::function<int()> call;
        int type;
        const char* payload;
    } cases[] = {
        {"EXPIO 2", [&] { return engine().EXPIO(id, 2, 1, 1); }, 32, "0300010001"},
        {"EXPIO 1", [&] { return engine().EXPIO(id, 1, 0, 0); }, 32, "0400000000"},
        {"EXPIO 0", [&] { return engine().EXPIO(id, 0, 0x12345, 0); }, 32, "0523450000"},
        {"EXPComCtr", [&] { return engine().EXPComCtr(id, 2, 1); }, 32, "0201"},
        {"EXPComSend 1", [&] { return engine().EXPComSend(id, 1, "AB"); }, 32, "5A4142"},
        {"EXPComSend 2", [&] { return engine().EXPComSend(id, 2, QByteArray()); }, 32, "10"},
        {"EXPDTUDown", [&] { return engine().EXPDTUDown(id, 0x1FF); }, 32, "20FF"},
        {"GetADValue", [&] { return engine().GetADValue(id); }, 32, "19"},
        {"CfgWriteParam", [&] { return engine().CfgWriteParam(id, 0xF001, hexBytes("0A00")); }, 16, "F0010A00"},
        {"CfgGetParam", [&] { return engine().CfgGetParam(id, hexBytes("0102")); }, 16, "E0000102"},
        {"CfgGetParam empty", [&] { return engine().CfgGetParam(id, {}); }, 16, "E000"},
        {"CfgReset", [&] { return engine().CfgReset(id); }, 16, "E006"},
    };
    for (const Case& c : cases) {
        const QByteArray payload = hexBytes(c.payload);
        // The return is always the 15 framing bytes plus the payload length.
        EXPECT_EQ(c.call(), 15 + payload.size()) << c.what;
        EXPECT_EQ(nextFrame(dtu), std::make_pair(c.type, payload)) << c.what;
    }
}

TEST_F(RemoteCommandsTest, ArgumentsOutOfRangeSendNothing)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    // The first EXPComCtr argument must be 1 or 2, and the second 0 or 1. EXPComSend and EXPIO
    // accept ports 0 to 2 only.
    EXPECT_EQ(engine().EXPComCtr(id, 0, 0), -4);
    EXPECT_EQ(engine().EXPComCtr(id, 3, 1), -4);
    EXPECT_EQ(engine().EXPComCtr(id, 1, 2), -4);
    EXPECT_EQ(engine().EXPComSend(id, 3, "A"), -4);
    EXPECT_EQ(engine().EXPIO(id, 3, 0, 0), -4);
    EXPECT_EQ(engine().EXPIO(id, -1, 0, 0), -4);
    EXPECT_EQ(engine().EXPComCtr("NOSUCH01", 5, 5), -4); // the arguments are checked first
    // With valid arguments, an unknown ID gives -3 instead of -4.
    EXPECT_EQ(engine().EXPIO("NOSUCH01", 1, 0, 0), -3);
    EXPECT_EQ(engine().CfgReset("NOSUCH01"), -3);
    // Rejected calls queue nothing, and after a sync the DTU has received nothing either.
    EXPECT_TRUE(channel()->SendQueue.isEmpty());
    syncTcp(dtu);
    EXPECT_TRUE(dtu.packets.isEmpty());

    // A registered DTU that is marked disconnected makes the commands return -2.
    channel()->Status = csDisconnected;
    EXPECT_EQ(engine().GetADValue(id), -2);
    EXPECT_EQ(engine().EXPDTUDown(id, 1), -2);
}

TEST_F(RemoteCommandsTest, HandleWritesItsTypeAndTakesTheStoredReplyOnce)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    TRemoteCOM handle;
    handle.RemoteEngine = &engine();
    handle.RemoteID = id;
    handle.RemoteType = 17;
    // A write sends the bytes unchanged as a frame of the handle's type.
    RemoteComWrite(handle, hexBytes("2F0101"));
    EXPECT_EQ(nextFrame(dtu), std::make_pair(17, hexBytes("2F0101")));

    QByteArray bytes = "untouched";
    // With nothing stored, the read returns false and leaves the buffer as it was.
    EXPECT_FALSE(RemoteComRead(handle, bytes));
    EXPECT_EQ(bytes, "untouched");
    // Over TCP the two replies arrive in order, so the RemoteX event for the second one shows that
    // both have been stored. The handle's type 17 then picks up the first.
    dtu.send(BuildRemotePacket(rtUpgrade, id, pwd, hexBytes("F0")));
    dtu.send(BuildRemotePacket(rtConfig, id, pwd, hexBytes("00F0")));
    ASSERT_TRUE(waitForLine("RemoteX ABC00001 16 00 f0"));
    EXPECT_TRUE(RemoteComRead(handle, bytes));
    EXPECT_EQ(bytes, hexBytes("F0"));
    // A read consumes the stored reply, so a second read finds nothing.
    EXPECT_FALSE(RemoteComRead(handle, bytes));
    handle.RemoteType = 16; // a version query of an upgrade dialog
    EXPECT_TRUE(RemoteComRead(handle, bytes));
    EXPECT_EQ(bytes, hexBytes("00F0"));

    // A DTU that went away: nothing read, and no error of the host's.
    ASSERT_EQ(engine().RemoveDTU(id), 0);
    // The error is reset so the next check shows that reading for a removed DTU records no error.
    engine().SetLastError(0, QString());
    EXPECT_FALSE(RemoteComRead(handle, bytes));
    EXPECT_EQ(engine().LastErrorCode, 0);
    RemoteComWrite(handle, hexBytes("2F04")); // sends nothing, and does not fail
}

TEST_F(RemoteCommandsTest, AWorkerThreadPollsTheHandleWhileTheLoopStoresReplies)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    TRemoteCOM handle;
    handle.RemoteEngine = &engine();
    handle.RemoteID = id;
    handle.RemoteType = 17;

    constexpr int kReplies = 20;
    // Only the worker touches seen until join, and join orders those writes before the checks, so
    // seen needs no lock.
    std::atomic<int> taken{0};
    std::atomic<bool> stop{false};
    QList<QByteArray> seen;
    std::thread worker([&] {
        while (!stop && taken < kReplies) {
            QByteArray bytes;
            if (RemoteComRead(handle, bytes)) {
                seen << bytes;
                ++taken;
                // The echo written back is the request the main loop waits for before it sends the
                // next reply. That keeps at most one reply unread, so none is lost to a newer
                // reply replacing it.
                RemoteComWrite(handle, hexBytes("2F02") + bytes);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // One reply at a time, each after the worker's request for it.
    for (int i = 0; i < kReplies; ++i) {
        // Each 601-byte payload starts with its index, so the checks below show both the order and
        // the intact content.
        dtu.send(BuildRemotePacket(rtUpgrade, id, pwd, QByteArray(1, char(i)) + QByteArray(600, 'x')));
        QByteArray request;
        // A timeout breaks the loop so that stop and join still run, and the assert then reports
        // how many replies were taken.
        if (!dtu.next(request, 5000))
            break;
    }
    stop = true;
    worker.join();
    ASSERT_EQ(taken.load(), kReplies);
    for (int i = 0; i < kReplies; ++i)
        EXPECT_EQ(seen[i], QByteArray(1, char(i)) + QByteArray(600, 'x'));
}
