// The OPC text bridge: value lines to the clients at each tick, write
// commands from the clients into writebuf, and the poll that executes
// them through the control, with a DTU logged in over loopback.
#include "ConsoleFixture.h"

#include "console/OpcWrite.h"

#include "engine/protocol/DtuPackets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace consoletest;
using quoritest::waitUntil;

// ------------------------------------------------------------------ pure

TEST(OpcWriteTest, ABlockIsIdSeparatorActionAndValue)
{
    struct Case {
        QByteArray block;
        bool command;
        QString id, action;
        QByteArray value;
    };
    const Case cases[] = {
        {"DTU00001.DO1=1\r\n", true, QStringLiteral("DTU00001"), QStringLiteral("DO1"), "1\r\n"},
        {"DTU00001.do2=0", true, QStringLiteral("DTU00001"), QStringLiteral("DO2"), "0"},
        {"DTU00001.DO1", false, {}, {}, {}},
        {"DTU00001.DO1=1\r\nDTU00001.DO2=1\r\n", true, QStringLiteral("DTU00001"), QStringLiteral("DO1"),
         "1\r\nDTU00001.DO2=1\r\n"},
        {"DTU00001.=5", true, QStringLiteral("DTU00001"), QString(), "5"},
        {"AB=1", true, QStringLiteral("AB=1"), QString(), "1"},
        {"DTU00001xcomstr=a=b", true, QStringLiteral("DTU00001"), QStringLiteral("COMSTR"), "a=b"},
        // The value keeps its bytes, code page 936 text or not.
        {"DTU00001.COMSTR=\x80\xFF\xD6", true, QStringLiteral("DTU00001"), QStringLiteral("COMSTR"), "\x80\xFF\xD6"},
    };
    for (const Case& c : cases) {
        const std::optional<OpcWriteCommand> command = ParseOpcWrite(c.block);
        ASSERT_EQ(command.has_value(), c.command) << c.block.toStdString();
        if (!command)
            continue;
        EXPECT_EQ(command->id, c.id);
        EXPECT_EQ(command->action, c.action);
        EXPECT_EQ(command->value, c.value);
    }
}

TEST(OpcWriteTest, TheActionTable)
{
    struct Case {
        QString action;
        QByteArray value;
        OpcWriteEffect::Kind kind;
        int map, data;
        QByteArray bytes;
    };
    using K = OpcWriteEffect::Kind;
    const Case cases[] = {
        {QStringLiteral("DO1"), "1\r\n", K::SetOutput, 1, 1, {}},
        {QStringLiteral("DO1"), " 0 ", K::SetOutput, 1, 0, {}},
        {QStringLiteral("DO2"), "1", K::SetOutput, 2, 2, {}},
        {QStringLiteral("DO2"), "0", K::SetOutput, 2, 0, {}},
        {QStringLiteral("DO1"), "1\r\nDTU00001.DO2=1\r\n", K::None, 0, 0, {}},
        {QStringLiteral("DO1"), "2", K::None, 0, 0, {}},
        {QStringLiteral("do1"), "1", K::None, 0, 0, {}}, // compared exactly
        {QStringLiteral("COMSTR"), "  hello \xD6\xD0 \r\n", K::SendCom1, 0, 0, QByteArray("hello \xD6\xD0")},
        {QStringLiteral("COMSTR"), "\t\x80\xFF\x41\xB2\r\n", K::SendCom1, 0, 0, QByteArray("\x80\xFF\x41\xB2")},
        {QStringLiteral("COMSTR"), "OnLine", K::None, 0, 0, {}},
        {QStringLiteral("DO1"), "onlinecount", K::None, 0, 0, {}},
        {QStringLiteral("DA1"), "5", K::None, 0, 0, {}},
        {QStringLiteral("DO3"), "1", K::None, 0, 0, {}},
    };
    for (const Case& c : cases) {
        const OpcWriteEffect e = OpcWriteEffectOf(c.action, c.value);
        EXPECT_EQ(e.kind, c.kind) << c.action.toStdString() << " " << c.value.toStdString();
        EXPECT_EQ(e.map, c.map);
        EXPECT_EQ(e.data, c.data);
        EXPECT_EQ(e.bytes, c.bytes);
    }
}

TEST(OpcOutboxTest, KeepsTheNewestLinesWhileNobodyTakesThem)
{
    OpcOutbox outbox;
    for (int i = 0; i < OpcOutbox::MaxItems + 5; ++i)
        outbox.queue(QString::number(i));
    ASSERT_EQ(outbox.items().size(), OpcOutbox::MaxItems);
    EXPECT_EQ(outbox.items().first(), QByteArray("5\r\n"));
    EXPECT_EQ(outbox.items().last(), QByteArray::number(OpcOutbox::MaxItems + 4) + "\r\n");
}

// ------------------------------------------------------- with the console

namespace {

const QString kId = QStringLiteral("DTU00001");

// A connection that never reads what it is sent. Its writes give way to
// the loop while the console has not taken them.
class SilentClient {
public:
    explicit SilentClient(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    ~SilentClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    bool write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        return waitUntil([&] {
            const ssize_t n = ::send(fd_, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n > 0)
                done += n;
            return done == bytes.size();
        }, 20000);
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

} // namespace

struct OpcBridgeTest : ConsoleTest {
    std::unique_ptr<quoritest::ScriptedTcpDtu> dtu;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        prepareFolder();
        db->addRtu(kId, QStringLiteral("123456"));
        start();
        main().Timer1().stop(); // the test ticks
        dtu = loginDtu("DTU00001");
        ASSERT_TRUE(waitUntil([&] { return dtu->packets.size() >= 2; })); // login reply, input request
        dtu->packets.clear();
        main().Outbox().takeAll();
    }

    QList<QStringList> writebuf() { return db->rows(QStringLiteral("select RTUID, ACTION, value from writebuf")); }

    // Connects an OPC client and waits for its log line.
    std::unique_ptr<OpcClient> connectClient()
    {
        auto client = std::make_unique<OpcClient>();
        const int before = int(log().size());
        EXPECT_TRUE(client->connect(opcPort()));
        EXPECT_TRUE(waitUntil([&] { return log().size() > before; }));
        return client;
    }

    // The remote-frame payloads the DTU has received within a short time.
    QList<QByteArray> remotePayloads(int expected)
    {
        waitUntil([&] { return dtu->packets.size() >= expected; }, 3000);
        quoritest::pump(50);
        QList<QByteArray> payloads;
        for (const QByteArray& packet : dtu->packets)
            payloads << (packet.startsWith('Z') ? packet : ParseRemotePacket(packet).payload);
        dtu->packets.clear();
        return payloads;
    }
};

TEST_F(OpcBridgeTest, ClientsGetEachLineFollowedByAnEmptyLineAtTheTick)
{
    auto first = connectClient();
    auto second = connectClient();
    EXPECT_EQ(log().mid(log().size() - 2),
              (QStringList{QStringLiteral("OPC Server建立连接"), QStringLiteral("OPC Server建立连接")}));

    main().QueueOpcLine(QStringLiteral("DTU00001.OnLine=1"));
    main().QueueOpcLine(QStringLiteral("DTU00001.DO1=0"));
    quoritest::pump(100);
    EXPECT_TRUE(first->received.isEmpty()); // only the tick sends
    main().Timer1Timer();
    const QByteArray expected = "DTU00001.OnLine=1\r\n\r\nDTU00001.DO1=0\r\n\r\n";
    EXPECT_TRUE(first->waitFor(expected));
    EXPECT_TRUE(second->waitFor(expected));
    EXPECT_EQ(first->received, expected);

    // A client that left is dropped; the others are served.
    first->client.close();
    quoritest::pump(100);
    main().QueueOpcLine(QStringLiteral("DTU00001.OnLine=0"));
    main().Timer1Timer();
    EXPECT_TRUE(second->waitFor("DTU00001.OnLine=0\r\n\r\n"));
    EXPECT_EQ(main().ServerSocket1().clientCount(), 1);
}

TEST_F(OpcBridgeTest, WithNoClientTheLinesOfATickAreDropped)
{
    main().QueueOpcLine(QStringLiteral("DTU00001.OnLine=1"));
    main().Timer1Timer();
    EXPECT_TRUE(main().Outbox().isEmpty());
    auto client = connectClient();
    main().Timer1Timer();
    quoritest::pump(200);
    EXPECT_TRUE(client->received.isEmpty());
}

TEST_F(OpcBridgeTest, WriteCommandsAreStoredAndExecutedAtTheNextTick)
{
    auto client = connectClient();
    struct Case {
        QByteArray block;
        QList<QStringList> stored;
        QList<QByteArray> sent; // remote payloads, or 'Z' data packets
    };
    const Case cases[] = {
        {"DTU00001.DO1=1\r\n", {{kId, QStringLiteral("DO1"), QStringLiteral("1\r\n")}}, {QByteArray::fromHex("0300010001")}},
        {"DTU00001.do2=0", {{kId, QStringLiteral("DO2"), QStringLiteral("0")}}, {QByteArray::fromHex("0300020000")}},
        {"DTU00001.DO1", {}, {}},
        {"DTU00001.DO1=1\r\nDTU00001.DO2=1\r\n",
         {{kId, QStringLiteral("DO1"), QStringLiteral("1\r\nDTU00001.DO2=1\r\n")}}, {}},
        {"DTU00001.DO2=OnLine", {{kId, QStringLiteral("DO2"), QStringLiteral("OnLine")}}, {}},
        {"DTU00001.comstr=  hello  \r\n", {{kId, QStringLiteral("COMSTR"), QStringLiteral("  hello  \r\n")}},
         {QByteArray("Zhello")}},
    };
    for (const Case& c : cases) {
        client->send(c.block);
        if (!c.stored.isEmpty())
            ASSERT_TRUE(waitUntil([&] { return !writebuf().isEmpty(); })) << c.block.toStdString();
        else
            quoritest::pump(100);
        EXPECT_EQ(writebuf(), c.stored) << c.block.toStdString();
        main().Timer1Timer();
        EXPECT_TRUE(writebuf().isEmpty());
        EXPECT_EQ(remotePayloads(int(c.sent.size())), c.sent) << c.block.toStdString();
    }
    EXPECT_FALSE(log().contains(QStringLiteral("Write Buf Failed")));
}

TEST_F(OpcBridgeTest, AComstrValueReachesTheDtuByteForByte)
{
    auto client = connectClient();
    // The value's bytes, trimmed of blanks and line breaks only: bytes that
    // are no code page 936 text (kept as a BLOB), Chinese text (kept as
    // text), a lone lead byte, a zero byte.
    using namespace Qt::Literals::StringLiterals;
    const struct {
        QByteArray block;
        QByteArray sent;
        QString storedAs;
    } cases[] = {
        {"DTU00001.COMSTR=\x80\xFF"_ba, "Z\x80\xFF"_ba, u"blob"_s},
        {"DTU00001.comstr= \x80\xFF\x41\xB2\r\n"_ba, "Z\x80\xFF\x41\xB2"_ba, u"blob"_s},
        {"DTU00001.COMSTR=\xD6\xD0\xCE\xC4"_ba, "Z\xD6\xD0\xCE\xC4"_ba, u"text"_s},
        {"DTU00001.COMSTR=\xD6\xD0\xCE\xC4\xD6"_ba, "Z\xD6\xD0\xCE\xC4\xD6"_ba, u"blob"_s},
        {"DTU00001.COMSTR=A\0B"_ba, "ZA\0B"_ba, u"blob"_s},
    };
    for (const auto& c : cases) {
        client->send(c.block);
        ASSERT_TRUE(waitUntil([&] { return !writebuf().isEmpty(); })) << c.block.toHex().toStdString();
        EXPECT_EQ(db->rows(QStringLiteral("select typeof(value) from writebuf")),
                  QList<QStringList>{{c.storedAs}}) << c.block.toHex().toStdString();
        main().Timer1Timer();
        EXPECT_TRUE(writebuf().isEmpty());
        EXPECT_EQ(remotePayloads(1), QList<QByteArray>{c.sent}) << c.block.toHex().toStdString();
    }
    EXPECT_FALSE(log().contains(QStringLiteral("Write Buf Failed")));

    // A row another program stored as text goes out in code page 936.
    db->exec(QStringLiteral("insert into writebuf (RTUID, ACTION, value) values (?, ?, ?)"),
             {kId, QStringLiteral("COMSTR"), QStringLiteral(" 中文 ")});
    main().Timer1Timer();
    EXPECT_EQ(remotePayloads(1), QList<QByteArray>{"Z\xD6\xD0\xCE\xC4"_ba});
}

TEST_F(OpcBridgeTest, OnePollExecutesAndDeletesEveryRowInTableOrder)
{
    db->exec(QStringLiteral("insert into writebuf (RTUID, ACTION, value) values (?, ?, ?), (?, ?, ?), (?, ?, ?)"),
             {kId, QStringLiteral("DO1"), QStringLiteral("1"), QStringLiteral("DTU00009"), QStringLiteral("DO1"),
              QStringLiteral("1"), kId, QStringLiteral("DO2"), QStringLiteral("1")});
    main().Timer1Timer();
    EXPECT_TRUE(writebuf().isEmpty()); // the unregistered ID's row too
    EXPECT_EQ(remotePayloads(2), (QList<QByteArray>{QByteArray::fromHex("0300010001"), QByteArray::fromHex("0300020002")}));
}

TEST_F(OpcBridgeTest, AFailingRowIsLoggedAndDeletedAndTheRestWaitForTheNextTick)
{
    db->exec(QStringLiteral("insert into writebuf (RTUID, ACTION, value) values (?, ?, ?), (?, ?, ?), (?, ?, ?)"),
             {kId, QStringLiteral("DO1"), QStringLiteral("1"), kId, QStringLiteral("DO2"), QStringLiteral("1"), kId,
              QStringLiteral("COMSTR"), QStringLiteral("x")});
    // Without an engine every control call fails.
    int32_t v = 0;
    ASSERT_EQ(control().control()->DeInit(&v), qcom::S_OK);
    const int before = int(log().size());
    main().Timer1Timer();
    EXPECT_EQ(log().mid(before), QStringList{QStringLiteral("Write Buf Failed")});
    EXPECT_EQ(writebuf(), (QList<QStringList>{{kId, QStringLiteral("DO2"), QStringLiteral("1")},
                                              {kId, QStringLiteral("COMSTR"), QStringLiteral("x")}}));
    main().Timer1Timer();
    EXPECT_EQ(writebuf(), (QList<QStringList>{{kId, QStringLiteral("COMSTR"), QStringLiteral("x")}}));

    // The control back: the rest go through.
    control().Init();
    main().Timer1Timer();
    EXPECT_TRUE(writebuf().isEmpty());
    EXPECT_EQ(log().mid(before).count(QStringLiteral("Write Buf Failed")), 2);

    // A table that is gone: one line per tick, nothing else.
    db->exec(QStringLiteral("drop table writebuf"));
    main().Timer1Timer();
    EXPECT_EQ(log().last(), QStringLiteral("Write Buf Failed"));
    EXPECT_TRUE(prompts.shown().isEmpty());
}

TEST_F(OpcBridgeTest, AStoreThatFailsShowsTheErrorAndLosesTheCommand)
{
    auto client = connectClient();
    db->exec(QStringLiteral("drop table writebuf"));
    client->send("DTU00001.DO1=1");
    ASSERT_TRUE(waitUntil([&] { return !prompts.shown().isEmpty(); }));
    EXPECT_TRUE(messages().first().contains(QStringLiteral("writebuf"))) << messages().first().toStdString();
}

TEST_F(OpcBridgeTest, EachReadIsOneBlockSoAFloodLeavesNothingBehind)
{
    SilentClient flood(opcPort());
    ASSERT_TRUE(flood.connected());
    ASSERT_TRUE(flood.write(QByteArray(2 * 1024 * 1024, 'x')));
    quoritest::pump(500);
    EXPECT_TRUE(writebuf().isEmpty());
    // A command sent afterwards is a block of its own.
    ASSERT_TRUE(flood.write("DTU00001.DO1=1"));
    ASSERT_TRUE(waitUntil([&] { return !writebuf().isEmpty(); }));
    EXPECT_EQ(writebuf(), (QList<QStringList>{{kId, QStringLiteral("DO1"), QStringLiteral("1")}}));
}

TEST_F(OpcBridgeTest, AClientThatNeverReadsKeepsABoundedCopy)
{
    SilentClient silent(opcPort());
    ASSERT_TRUE(silent.connected());
    auto reader = connectClient();
    ASSERT_TRUE(waitUntil([&] { return main().ServerSocket1().clientCount() == 2; }));

    // 150 ticks of 60 lines of 1000 characters: 9 MB, more than the
    // sockets hold.
    const QString line(1000, QLatin1Char('v'));
    const qsizetype perTick = 60 * 1004;
    for (int tick = 1; tick <= 150; ++tick) {
        for (int i = 0; i < 60; ++i)
            main().QueueOpcLine(line);
        main().Timer1Timer();
        // The reading client takes everything of each tick.
        ASSERT_TRUE(waitUntil([&] { return reader->received.size() >= tick * perTick; }, 20000)) << tick;
        EXPECT_LE(main().ServerSocket1().keptBytes(), OpcBridge::MaxKeptBytesPerClient + perTick) << tick;
    }
    EXPECT_EQ(reader->received.size(), 150 * perTick);
    EXPECT_GT(main().ServerSocket1().keptBytes(), 0u); // the silent client's copy
}
