/*
 * Sends upstream traffic from a logged-in DTU through the engine. It checks the events fired, the
 * read counter, the sequence filtering, the single pending packet and the assembly of in-band JPEG
 * chunks. The fixture's recorded lines name the event, the DTU ID, and either the payload length
 * or its bytes in hex. Tests sync after sending, before checking. Some tests install event
 * receivers that call back into the engine from inside an event, to check reading or removal
 * during dispatch.
 */
#include "OnlineDtuFixture.h"

using quoritest::ScriptedTcpDtu;
using quoritest::ScriptedUdpDtu;
using quoritest::waitUntil;

using UpstreamTest = OnlineDtuFixture;

TEST_F(UpstreamTest, EachTypeFiresItsPairOfEventsWithThePayload)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    dtu.send(BuildDataPacket(ptData, "ab"));
    dtu.send(BuildDataPacket(ptData2, "cde"));
    dtu.send(BuildDataPacket(ptData3, "f"));
    dtu.send(BuildTcpSeqData(1, "gh"));
    ASSERT_TRUE(waitUntil([&] { return events.lines.size() >= 8; }));
    // Each packet fires a length event and then a bytes event, for example "ab" gives "Data
    // ABC00001 2" and then "DataX ABC00001 61 62"; sequenced TCP data fires the same pair as
    // ptData.
    EXPECT_EQ(events.lines, QStringList({"Data ABC00001 2", "DataX ABC00001 61 62", "Data2 ABC00001 3",
                                         "DataX2 ABC00001 63 64 65", "Data3 ABC00001 1", "DataX3 ABC00001 66",
                                         "Data ABC00001 2", "DataX ABC00001 67 68"}));
    EXPECT_EQ(channel()->ReadCount, 4u);
    EXPECT_GT(channel()->LastUpdate, 0);
}

TEST_F(UpstreamTest, SequenceNumbersDropRepeatsButZeroStartsAgain)
{
    const struct {
        const char* name;
        std::vector<quint32> sequence;
        std::vector<bool> fires;
    } cases[] = {
        {"repeat", {5, 6, 6, 7}, {true, true, false, true}},
        {"zero restarts", {5, 0, 1}, {true, true, true}},
        {"after the largest only zero", {4294967295u, 1, 0}, {true, false, true}},
    };
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // LastSeq is reset so that each case starts from the same state.
        channel()->LastSeq = 0;
        for (size_t i = 0; i < c.sequence.size(); ++i) {
            const QByteArray payload = QByteArray::number(int(i));
            const uint32_t readBefore = channel()->ReadCount;
            dtu.send(BuildTcpSeqData(c.sequence[i], payload));
            syncTcp(dtu);
            const QStringList expected =
                c.fires[i] ? QStringList{"Data ABC00001 1", "DataX ABC00001 " + QString::fromLatin1(payload.toHex())}
                           : QStringList{};
            EXPECT_EQ(events.lines, expected) << "packet " << i;
            // A repeat is still the pending packet and still counts.
            EXPECT_EQ(channel()->ReadCount, readBefore + 1);
            EXPECT_EQ(pending(), payload);
            events.lines.clear();
        }
    }
}

TEST_F(UpstreamTest, InBandJpegChunksAssembleByFrameNumber)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    auto chunk = [](quint16 frame, const QByteArray& bytes) {
        // Each chunk is the fixed five-byte prefix, then the frame number high byte first, then
        // the image bytes.
        QByteArray p = hexBytes("FFFFFFFF53");
        p.append(char(frame >> 8)).append(char(frame & 0xFF)).append(bytes);
        return BuildDataPacket(ptData2, p);
    };
    // The first byte of the built packet is dropped, because the DataX lines carry only what
    // follows it.
    auto hexOf = [](const QByteArray& packet) { return QString::fromLatin1(packet.mid(1).toHex(' ')); };
    const QByteArray f1 = chunk(1, hexBytes("FFD8AA"));
    const QByteArray f2 = chunk(2, hexBytes("BB"));
    const QByteArray f2again = chunk(2, hexBytes("EE"));
    const QByteArray f3 = chunk(3, hexBytes("CCFFD9"));
    const QByteArray f4 = chunk(4, hexBytes("DD"));
    for (const QByteArray& p : {f1, f2, f2again, f3, f4})
        dtu.send(p);
    syncTcp(dtu);

    // Lengths count prefix, frame and image bytes: f1 is 5 + 2 + 3 = 10. JPG fires as soon as the
    // end bytes arrive, before that chunk's DataX2. A later chunk such as f4 is still appended,
    // and the image is reported again with it.
    EXPECT_EQ(events.lines, QStringList({
                                "Data2 ABC00001 10", "DataX2 ABC00001 " + hexOf(f1),
                                "Data2 ABC00001 8", "DataX2 ABC00001 " + hexOf(f2),
                                "Data2 ABC00001 8", // stale: no second event, not appended
                                "Data2 ABC00001 10", "JPG ABC00001 ff d8 aa bb cc ff d9",
                                "DataX2 ABC00001 " + hexOf(f3),
                                "Data2 ABC00001 8", "JPG ABC00001 ff d8 aa bb cc ff d9 dd",
                                "DataX2 ABC00001 " + hexOf(f4),
                            }));
    EXPECT_EQ(channel()->Extras().JpegFrame, 4);
    // The stale repeat of frame 2 fired no image event but still counts as a read.
    EXPECT_EQ(channel()->ReadCount, 5u);

    // A new image starts the buffer over.
    events.lines.clear();
    dtu.send(chunk(5, hexBytes("FFD811FFD9")));
    syncTcp(dtu);
    EXPECT_TRUE(events.lines.contains("JPG ABC00001 ff d8 11 ff d9"));
}

TEST_F(UpstreamTest, AnImageThatNeverEndsStaysBoundedAndAnEndCutBetweenChunksIsFound)
{
    // Fed straight to the read path: some megabytes of chunks.
    quori::net::TcpConnection& conn = engine().SocketSet->Server->acceptDetached("127.0.0.1", 40001);
    LoginPacketFields login;
    login.id = id;
    login.password = pwd;
    engine().SocketSet->Server->deliver(conn, FramePacket(BuildLoginPacket(login)));
    ASSERT_TRUE(engine().IsOnline(id));
    auto chunk = [](quint16 frame, const QByteArray& bytes) {
        QByteArray p = hexBytes("FFFFFFFF53");
        p.append(char(frame >> 8)).append(char(frame & 0xFF)).append(bytes);
        return FramePacket(BuildDataPacket(ptData2, p));
    };
    QByteArray stream;
    // Sends 2500 chunks of 1000 bytes, about 2.5 MB, that start no image and never end one.
    for (quint16 frame = 1; frame <= 2500; ++frame)
        stream += chunk(frame, QByteArray(1000, char(0x11)));
    engine().SocketSet->Server->deliver(conn, stream);
    // A pass takes a share of them; the loop takes the rest.
    ASSERT_TRUE(quoritest::waitUntil([&] { return channel()->Extras().JpegFrame == 2500; }));
    // Even without an end marker, the buffer never grows past 1 MiB.
    EXPECT_LE(channel()->Extras().JpegBuffer.size(), 1024 * 1024);
    EXPECT_TRUE(events.lines.filter("JPG").isEmpty());

    // The end marker split over two chunks.
    events.lines.clear();
    // The FF that ends one chunk and the D9 that starts the next must still be seen as the image's
    // end.
    engine().SocketSet->Server->deliver(conn, chunk(2501, hexBytes("FFD8AAFF")) + chunk(2502, hexBytes("D9")));
    ASSERT_TRUE(quoritest::waitUntil([&] { return channel()->Extras().JpegFrame == 2502; }));
    EXPECT_EQ(events.lines.filter("JPG"), QStringList{"JPG ABC00001 ff d8 aa ff d9"});
}

TEST_F(UpstreamTest, OnlyTheLastPacketIsPending)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    dtu.send(BuildDataPacket(ptData, "one"));
    dtu.send(BuildDataPacket(ptData, "two"));
    syncTcp(dtu);
    EXPECT_EQ(channel()->ReadCount, 2u);
    // Only "two" is kept: taking it returns three bytes and leaves nothing pending.
    EXPECT_EQ(engine().PendingDataLen(id), 3);
    EXPECT_EQ(pending(), "two");
    EXPECT_EQ(engine().PendingDataLen(id), 0);
}

// Reads the pending packet from inside the data event, as a host does.
class ReadingEvents : public RecordingEvents {
public:
    TDataCenter* engine = nullptr;
    QByteArray read;
    void OnDTUData(const QByteArray& id, int len) override
    {
        RecordingEvents::OnDTUData(id, len);
        // Taking the data inside the event must return the packet that fired it.
        engine->TakePendingData(id, 1024, read);
    }
};

TEST_F(UpstreamTest, ReadingInsideTheDataEventGetsThatPacket)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    ReadingEvents reader;
    reader.engine = &engine();
    control.setEvents(&reader);
    dtu.send(BuildDataPacket(ptData, "first"));
    ASSERT_TRUE(waitUntil([&] { return reader.read == "first"; }));
    dtu.send(BuildTcpSeqData(9, "second"));
    ASSERT_TRUE(waitUntil([&] { return reader.read == "second"; }));
    // The fixture's recorder is put back before the local reader goes out of scope.
    control.setEvents(&events);
}

// Removes the DTU from inside its first data event.
class RemovingEvents : public RecordingEvents {
public:
    TDataCenter* engine = nullptr;
    void OnDTUData2(const QByteArray& id, int len) override
    {
        RecordingEvents::OnDTUData2(id, len);
        engine->RemoveDTU(id);
    }
};

TEST_F(UpstreamTest, DtuRemovedInsideTheFirstEventGetsNoSecondEvent)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    RemovingEvents remover;
    remover.engine = &engine();
    control.setEvents(&remover);
    dtu.send(BuildDataPacket(ptData2, hexBytes("FFFFFFFF530001FFD8FFD9")));
    ASSERT_TRUE(waitUntil([&] { return engine().CountDTUs() == 0; }));
    // Pumping a little longer gives any late event time to arrive before the test checks that none
    // did.
    quoritest::pump(50);
    control.setEvents(&events);
    // Length 11 is the 5-byte prefix, 2-byte frame and 4 image bytes; once the DTU is removed,
    // neither DataX2 nor JPG follows.
    EXPECT_EQ(remover.lines.first(), "Data2 ABC00001 11");
    EXPECT_FALSE(remover.lines.join('\n').contains("JPG"));
    EXPECT_FALSE(remover.lines.join('\n').contains("DataX2"));
}

TEST_F(UpstreamTest, EmptyTcpPacketIsReportedAndNotKept)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    dtu.send(hexBytes("5A"));
    dtu.send(hexBytes("5000000001")); // a sequence number and nothing behind it
    syncTcp(dtu);
    // Both empty packets are reported, and neither one touches the read count, the pending data or
    // LastSeq.
    EXPECT_EQ(events.lines, QStringList({"SysError -1 收到空数据包 ABC00001", "SysError -1 收到空数据包 ABC00001"}));
    EXPECT_EQ(channel()->ReadCount, 0u);
    EXPECT_EQ(engine().PendingDataLen(id), 0);
    EXPECT_EQ(channel()->LastSeq, 0u);
}

TEST_F(UpstreamTest, DataOnAnUnboundConnectionGetsTheAnonymousReloginRequest)
{
    ScriptedTcpDtu dtu;
    ASSERT_TRUE(dtu.connect(servicePort()));
    dtu.send(BuildDataPacket(ptData, "x"));
    QByteArray reply;
    ASSERT_TRUE(dtu.next(reply));
    // A connection that never logged in gets the relogin request, and the data is discarded.
    EXPECT_EQ(reply, hexBytes("02 0000000000000000 02"));
    EXPECT_EQ(events.lines, QStringList({"SysError -1 收到未知的TCP数据包,没有这个dtu,已要求重新登录 "}));
    EXPECT_EQ(channel()->ReadCount, 0u);
}

TEST_F(UpstreamTest, UdpDataFromTheRecordedAddressOnly)
{
    ScriptedUdpDtu dtu;
    loginUdp(dtu);

    dtu.send(BuildUdpData(ptData, id, "")); // exactly 9 bytes: nothing at all
    dtu.send(BuildUdpSeqData(id, 3, "pq"));
    dtu.send(BuildUdpData(ptData3, id, "r"));
    syncUdp(dtu);
    EXPECT_EQ(events.lines,
              QStringList({"Data ABC00001 2", "DataX ABC00001 70 71", "Data3 ABC00001 1", "DataX3 ABC00001 72"}));
    // LastSeq comes from the sequenced packet; the empty packet fires nothing and is not counted.
    EXPECT_EQ(channel()->LastSeq, 3u);
    EXPECT_EQ(channel()->ReadCount, 2u);
    events.lines.clear();

    // A new port of the same address is taken as the DTU's.
    ScriptedUdpDtu moved;
    // The new socket has a different local port on the same loopback address, so the engine takes
    // it as the DTU's new port.
    moved.port = servicePort();
    moved.send(BuildUdpData(ptData, id, "s"));
    ASSERT_TRUE(waitForLine("DataX ABC00001 73"));
    EXPECT_EQ(channel()->PeerPort, moved.endpoint.localPort());
    events.lines.clear();

    // Another address is asked to log in, and the data goes nowhere.
    ScriptedUdpDtu elsewhere;
    ASSERT_TRUE(elsewhere.endpoint.bind(0, "127.0.0.2"));
    elsewhere.port = servicePort();
    elsewhere.send(BuildUdpData(ptData, id, "t"));
    QByteArray reply;
    ASSERT_TRUE(elsewhere.next(reply));
    EXPECT_EQ(reply, BuildAnonymousReloginRequest());
    EXPECT_EQ(events.lines, QStringList({"SysError -1 ABC00001尚未登录,已要求重新登录 "}));
    EXPECT_EQ(channel()->PeerPort, moved.endpoint.localPort());
    // The refused packet changes neither the recorded port nor the read count.
    EXPECT_EQ(channel()->ReadCount, 3u);
    events.lines.clear();

    // An unknown ID too.
    elsewhere.send(BuildUdpData(ptData, "XYZ00009", "u"));
    ASSERT_TRUE(elsewhere.next(reply));
    EXPECT_EQ(reply, BuildAnonymousReloginRequest());
    EXPECT_EQ(events.lines, QStringList({"SysError -1 收到未知的UDP数据包,没有这个DTU,已要求重新登录 "}));
}

TEST_F(UpstreamTest, PlainTrafficAndLookingAtStoredRepliesMakeNoRareFields)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    dtu.send(BuildDataPacket(ptData, "ab"));
    dtu.send(BuildDataPacket(ptData2, "cd")); // not an image chunk
    syncTcp(dtu);
    DTUInfo info;
    ASSERT_EQ(engine().GetDTUInfo(id, info), 0);
    for (int type : {16, 17, 32})
        EXPECT_EQ(engine().RemoteReplyLen(id, type), 0) << type;
    QByteArray out;
    EXPECT_EQ(engine().TakeRemoteReply(id, 16, 100, out), 0);
    EXPECT_TRUE(out.isEmpty());
    // Plain data, DTUInfo and stored-reply queries do not create the channel's extra fields.
    EXPECT_EQ(channel()->ExtrasIfAny(), nullptr);

    // The first image chunk needs them.
    QByteArray chunk = hexBytes("FFFFFFFF530001FFD8");
    dtu.send(BuildDataPacket(ptData2, chunk));
    syncTcp(dtu);
    ASSERT_NE(channel()->ExtrasIfAny(), nullptr);
    // The first image chunk creates the extra fields and records frame 1.
    EXPECT_EQ(channel()->ExtrasIfAny()->JpegFrame, 1);
}
