// The OPC text bridge: the lines to the clients at each tick, their bounds
// and what a client that falls behind still gets; the parsing of a command
// line and the action table.
#include "OpcFixture.h"

#include "console/OpcNewestValues.h"
#include "console/OpcWrite.h"

using namespace consoletest;
using quoritest::waitUntil;

// ------------------------------------------------------------------ pure

TEST(OpcWriteTest, ALineIsIdSeparatorActionAndValue)
{
    struct Case {
        QByteArray line;
        bool command;
        QString id, action;
        QByteArray value;
    };
    const Case cases[] = {
        {"DTU00001.DO1=1", true, QStringLiteral("DTU00001"), QStringLiteral("DO1"), "1"},
        {"DTU00001.do2=0", true, QStringLiteral("DTU00001"), QStringLiteral("DO2"), "0"},
        {"DTU00001.DO1", false, {}, {}, {}},
        {"DTU00001.=5", true, QStringLiteral("DTU00001"), QString(), "5"},
        {"AB=1", true, QStringLiteral("AB=1"), QString(), "1"},
        {"DTU00001xcomstr=a=b", true, QStringLiteral("DTU00001"), QStringLiteral("COMSTR"), "a=b"},
        {"DTU00001.COMSTR= hello ", true, QStringLiteral("DTU00001"), QStringLiteral("COMSTR"), " hello "},
        // The value keeps its bytes, code page 936 text or not.
        {"DTU00001.COMSTR=\x80\xFF\xD6", true, QStringLiteral("DTU00001"), QStringLiteral("COMSTR"), "\x80\xFF\xD6"},
    };
    for (const Case& c : cases) {
        const std::optional<OpcWriteCommand> command = ParseOpcWrite(c.line);
        ASSERT_EQ(command.has_value(), c.command) << c.line.toStdString();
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

TEST(OpcOutboxTest, BoundedItDropsReplacedValuesFirstSoTheNewestValueOfEveryKeyStays)
{
    OpcOutbox outbox; // bounded until told otherwise
    ASSERT_TRUE(outbox.isBounded());
    outbox.queue(QStringLiteral("DTU00001.OnLine=1"));
    outbox.queue(QStringLiteral("DTU00002.OnLine=1"));
    for (int i = 0; i < OpcOutbox::MaxItems - 3; ++i)
        outbox.queueBytes("com1 " + QByteArray::number(i));
    outbox.queue(QStringLiteral("DTU00001.OnLine=0"));
    ASSERT_EQ(outbox.items().size(), OpcOutbox::MaxItems);

    // A value that a newer one of its key replaces goes first.
    outbox.queue(QStringLiteral("DTU00003.OnLine=1"));
    ASSERT_EQ(outbox.items().size(), OpcOutbox::MaxItems);
    EXPECT_EQ(outbox.items().first(), QByteArray("DTU00002.OnLine=1\r\n"));
    EXPECT_FALSE(outbox.items().contains("DTU00001.OnLine=1\r\n"));
    // Then the oldest line of no key (the serial relay's).
    outbox.queue(QStringLiteral("DTU00004.OnLine=1"));
    EXPECT_EQ(outbox.items().mid(0, 2), (QList<QByteArray>{"DTU00002.OnLine=1\r\n", "com1 1\r\n"}));
    EXPECT_EQ(outbox.items().last(), QByteArray("DTU00004.OnLine=1\r\n"));

    // Values of distinct keys only: the oldest goes.
    outbox.takeAll();
    for (int i = 0; i <= OpcOutbox::MaxItems; ++i)
        outbox.queue(QStringLiteral("DTU%1.AD1=1").arg(i, 5, 10, QLatin1Char('0')));
    ASSERT_EQ(outbox.items().size(), OpcOutbox::MaxItems);
    EXPECT_EQ(outbox.items().first(), QByteArray("DTU00001.AD1=1\r\n"));
}

TEST(OpcOutboxTest, UnboundedItKeepsEveryLineAndTheBoundAppliesToWhatComesNext)
{
    OpcOutbox outbox;
    outbox.setBounded(false);
    for (int i = 0; i < OpcOutbox::MaxItems + 5; ++i)
        outbox.queue(QStringLiteral("DTU00001.Pressure=%1").arg(i));
    EXPECT_EQ(outbox.items().size(), OpcOutbox::MaxItems + 5);

    // Bounded again (the service stopped with lines waiting): the next line
    // trims them, the oldest of a key first.
    outbox.setBounded(true);
    outbox.queue(QStringLiteral("DTU00002.OnLine=0"));
    ASSERT_EQ(outbox.items().size(), OpcOutbox::MaxItems);
    EXPECT_EQ(outbox.items().first(), QByteArray("DTU00001.Pressure=6\r\n"));
    EXPECT_EQ(outbox.items().last(), QByteArray("DTU00002.OnLine=0\r\n"));
}

TEST(OpcNewestValuesTest, KeepsTheNewestLineOfEveryKeyByAgeForTheClientsBehind)
{
    OpcOutbox outbox;
    const auto batch = [&](const QStringList& lines, const QByteArray& raw = {}) {
        for (const QString& line : lines)
            outbox.queue(line);
        if (!raw.isEmpty())
            outbox.queueBytes(raw);
        return outbox.take();
    };
    OpcNewestValues newest(1000);
    EXPECT_EQ(newest.nextAge(), 0u);
    // Ages 0 to 2, then 3: a line of no key is not kept, but has its age.
    newest.add(batch({QStringLiteral("DTU00001.OnLine=1"), QStringLiteral("DTU00001.DO1=1")}, "com1=12.5"));
    newest.add(batch({QStringLiteral("DTU00001.OnLine=0")}));
    EXPECT_EQ(newest.nextAge(), 4u);
    const QByteArray all = "DTU00001.DO1=1\r\n\r\nDTU00001.OnLine=0\r\n\r\n";
    EXPECT_EQ(newest.bytes(), all.size());
    // A client behind since age 0 takes both, one behind since age 2 only
    // the newer; taking leaves them for the others.
    EXPECT_EQ(newest.linesBetween(0, 4), all);
    EXPECT_EQ(newest.bytesBetween(0, 4), all.size());
    EXPECT_EQ(newest.linesBetween(2, 4), QByteArray("DTU00001.OnLine=0\r\n\r\n"));
    EXPECT_EQ(newest.linesBetween(0, 3), QByteArray("DTU00001.DO1=1\r\n\r\n"));
    EXPECT_EQ(newest.linesBetween(4, 4), QByteArray());
    // No client behind since before age 3: the older line goes.
    newest.forgetBefore(3);
    EXPECT_EQ(newest.linesBetween(0, 4), QByteArray("DTU00001.OnLine=0\r\n\r\n"));
    newest.clear();
    EXPECT_TRUE(newest.isEmpty());
    EXPECT_EQ(newest.bytes(), 0);
    EXPECT_EQ(newest.nextAge(), 4u);

    // Beyond its bytes the keys updated longest ago go: 21 bytes a line.
    OpcNewestValues small(45);
    for (int n = 1; n <= 3; ++n)
        small.add(batch({QStringLiteral("DTU0000%1.OnLine=1").arg(n)}));
    EXPECT_EQ(small.linesBetween(0, small.nextAge()), QByteArray("DTU00002.OnLine=1\r\n\r\nDTU00003.OnLine=1\r\n\r\n"));
    EXPECT_LE(small.bytes(), 45);
}

// ------------------------------------------------------- with the console

TEST_F(OpcBridgeTest, ClientsGetEachLineFollowedByAnEmptyLineAtTheTick)
{
    auto first = connectClient();
    auto second = connectClient();
    EXPECT_EQ(log().mid(log().size() - 2),
              (QStringList{QStringLiteral("OPC Server建立连接"), QStringLiteral("OPC Server建立连接")}));

    // Only the tick sends: nothing comes before its lines.
    main().QueueOpcLine(QStringLiteral("DTU00001.OnLine=1"));
    main().QueueOpcLine(QStringLiteral("DTU00001.DO1=0"));
    main().Timer1Timer();
    const QByteArray expected = "DTU00001.OnLine=1\r\n\r\nDTU00001.DO1=0\r\n\r\n";
    EXPECT_TRUE(first->waitFor(expected));
    EXPECT_TRUE(second->waitFor(expected));
    EXPECT_EQ(first->received, expected);
    EXPECT_EQ(second->received, expected);

    // A client that left is dropped; the others are served.
    first->client.close();
    ASSERT_TRUE(waitUntil([&] { return main().ServerSocket1().clientCount() == 1; }));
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
    // A line after them shows what the client got meanwhile: nothing.
    main().QueueOpcLine(QStringLiteral("DTU00001.DO1=1"));
    main().Timer1Timer();
    ASSERT_TRUE(client->waitFor("DTU00001.DO1=1\r\n\r\n"));
    EXPECT_EQ(client->received, QByteArray("DTU00001.DO1=1\r\n\r\n"));
}

TEST_F(OpcBridgeTest, WhileTheServiceRunsEveryLineOfATickReachesTheClients)
{
    auto client = connectClient();
    main().Timer1().start(3600 * 1000); // the service runs; the test ticks

    // A busy fleet's second: more lines than the outbox keeps while stopped,
    // and one other DTU's state behind them.
    QByteArray expected;
    for (int i = 0; i < OpcOutbox::MaxItems + 2000; ++i) {
        const QString line = QStringLiteral("DTU00001.Pressure=%1").arg(i);
        main().QueueOpcLine(line);
        expected += line.toLatin1() + "\r\n\r\n";
    }
    main().QueueOpcLine(QStringLiteral("DTU00002.OnLine=0"));
    expected += "DTU00002.OnLine=0\r\n\r\n";
    main().Timer1Timer();
    ASSERT_TRUE(client->waitFor("DTU00002.OnLine=0\r\n\r\n", 20000));
    EXPECT_EQ(client->received, expected);
}

TEST_F(OpcBridgeTest, WhileTheServiceIsStoppedTheNewestValueOfEveryKeyWaits)
{
    // Timer1 off, as after a stop: the serial relay's lines fill the outbox.
    main().QueueOpcLine(QStringLiteral("DTU00001.OnLine=1"));
    main().QueueOpcLine(QStringLiteral("DTU00002.OnLine=1"));
    main().QueueOpcLine(QStringLiteral("DTU00001.OnLine=0"));
    for (int i = 0; i < OpcOutbox::MaxItems; ++i)
        main().XModem1Data("com1 " + QByteArray::number(i));

    auto client = connectClient();
    main().Timer1Timer();
    ASSERT_TRUE(client->waitFor("com1 9999\r\n\r\n", 20000));
    EXPECT_TRUE(client->received.startsWith("DTU00002.OnLine=1\r\n\r\nDTU00001.OnLine=0\r\n\r\ncom1 2\r\n\r\n"))
        << client->received.left(100).toStdString();
    EXPECT_FALSE(client->received.contains("DTU00001.OnLine=1"));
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
        EXPECT_LE(main().ServerSocket1().mostKeptByAClient(), OpcBridge::MaxKeptBytesPerClient) << tick;
        EXPECT_LE(main().ServerSocket1().keptBytes(), OpcBridge::MaxKeptBytesPerClient + OpcBridge::MaxNewestValueBytes)
            << tick;
    }
    EXPECT_EQ(reader->received.size(), 150 * perTick);
    EXPECT_GT(main().ServerSocket1().keptBytes(), 0u); // the silent client's copy
}

TEST_F(OpcBridgeTest, AClientThatFellBehindIsSentTheNewestValueOfEveryKeyAtTheTickAfterItReads)
{
    SilentClient slow(opcPort());
    ASSERT_TRUE(slow.connected());
    ASSERT_TRUE(waitUntil([&] { return main().ServerSocket1().clientCount() == 1; }));

    // A tick of far more than it may keep, lines of no key first, then
    // values of two keys: it falls behind within the tick.
    const QByteArray big = QByteArray(1000, 'v') + "\r\n\r\n";
    for (int i = 0; i < 4000; ++i)
        main().QueueOpcLine(QString::fromLatin1(big.left(1000)));
    main().QueueOpcLine(QStringLiteral("DTU00001.OnLine=1"));
    main().QueueOpcLine(QStringLiteral("DTU00001.DO1=1"));
    main().QueueOpcLine(QStringLiteral("DTU00001.OnLine=0"));
    main().Timer1Timer();
    EXPECT_LE(main().ServerSocket1().mostKeptByAClient(), OpcBridge::MaxKeptBytesPerClient);
    // Behind: the values it did not get are kept.
    EXPECT_GT(main().ServerSocket1().keptBytes(), main().ServerSocket1().mostKeptByAClient());

    // It reads all it was sent; the next tick, with no line of its own,
    // brings it the newest value of each key it missed, in the order they
    // were last updated.
    ASSERT_TRUE(waitUntil([&] {
        slow.readArrived();
        return main().ServerSocket1().mostKeptByAClient() == 0;
    }, 20000));
    main().Timer1Timer();
    const QByteArray tail = "DTU00001.DO1=1\r\n\r\nDTU00001.OnLine=0\r\n\r\n";
    ASSERT_TRUE(waitUntil([&] {
        slow.readArrived();
        return slow.received.endsWith(tail);
    })) << slow.received.right(200).toStdString();
    // Whole lines of no key before them, as many as it could take.
    const QByteArray before = slow.received.chopped(tail.size());
    EXPECT_EQ(before.size() % big.size(), 0);
    EXPECT_EQ(before, big.repeated(before.size() / big.size()));
    EXPECT_LT(before.size(), 4000 * big.size());
    EXPECT_EQ(main().ServerSocket1().keptBytes(), 0u);

    // It takes the ticks' lines again.
    main().QueueOpcLine(QStringLiteral("DTU00002.OnLine=1"));
    main().Timer1Timer();
    EXPECT_TRUE(waitUntil([&] {
        slow.readArrived();
        return slow.received.endsWith(tail + "DTU00002.OnLine=1\r\n\r\n");
    }));
}

TEST_F(OpcBridgeTest, TheBoundsHoldForTheFirstCopyOfATickToo)
{
    std::vector<std::unique_ptr<SilentClient>> clients;
    for (int i = 0; i < OpcBridge::MaxClients; ++i) {
        clients.push_back(std::make_unique<SilentClient>(opcPort()));
        ASSERT_TRUE(clients.back()->connected());
    }
    ASSERT_TRUE(waitUntil([&] { return main().ServerSocket1().clientCount() == OpcBridge::MaxClients; }));

    // One busy second: 4 MB of lines, 3000 values of their own keys among
    // them, to clients that have taken nothing yet.
    main().Timer1().start(3600 * 1000); // the service runs: the outbox keeps every line; the test ticks
    for (int i = 0; i < 4000; ++i) {
        main().QueueOpcLine(QString(1000, QLatin1Char('v')));
        if (i % 4 != 0)
            main().QueueOpcLine(QStringLiteral("DTU00001.AD%1=1.5").arg(i));
    }
    main().Timer1Timer();
    EXPECT_LE(main().ServerSocket1().mostKeptByAClient(), OpcBridge::MaxKeptBytesPerClient);
    EXPECT_LE(main().ServerSocket1().keptBytes(), OpcBridge::MaxKeptBytes);
    // What did not fit is kept once, as the newest value of each key.
    EXPECT_GT(main().ServerSocket1().keptBytes(), OpcBridge::MaxKeptBytes / 2);

    // The others gone, one that reads everything then has the value of
    // every key: in its copy of the tick, or at the next tick.
    clients.resize(1);
    SilentClient& reader = *clients.front();
    ASSERT_TRUE(waitUntil([&] {
        reader.readArrived();
        return main().ServerSocket1().clientCount() == 1 && main().ServerSocket1().mostKeptByAClient() == 0;
    }, 20000));
    main().Timer1Timer();
    ASSERT_TRUE(waitUntil([&] {
        reader.readArrived();
        return reader.received.endsWith("DTU00001.AD3999=1.5\r\n\r\n");
    }, 20000));
    for (int i = 1; i < 4000; ++i) {
        if (i % 4 == 0)
            continue;
        ASSERT_TRUE(reader.received.contains("DTU00001.AD" + QByteArray::number(i) + "=1.5\r\n")) << i;
    }
    EXPECT_EQ(main().ServerSocket1().keptBytes(), 0u);
}

TEST_F(OpcBridgeTest, AllClientsTogetherKeepABoundedNumberOfBytes)
{
    std::vector<std::unique_ptr<SilentClient>> clients;
    for (int i = 0; i < OpcBridge::MaxClients; ++i) {
        clients.push_back(std::make_unique<SilentClient>(opcPort()));
        ASSERT_TRUE(clients.back()->connected());
    }
    ASSERT_TRUE(waitUntil([&] { return main().ServerSocket1().clientCount() == OpcBridge::MaxClients; }));

    const QString line(1000, QLatin1Char('v'));
    for (int tick = 1; tick <= 150; ++tick) {
        for (int i = 0; i < 60; ++i)
            main().QueueOpcLine(line);
        main().Timer1Timer();
        ASSERT_LE(main().ServerSocket1().keptBytes(), OpcBridge::MaxKeptBytes) << tick;
        ASSERT_LE(main().ServerSocket1().mostKeptByAClient(), OpcBridge::MaxKeptBytesPerClient) << tick;
    }
    EXPECT_GT(main().ServerSocket1().keptBytes(), OpcBridge::MaxKeptBytes / 2);
}

TEST(OpcBridgeListenTest, AnAddressItCannotListenOnSaysWhy)
{
    OpcBridge bridge;
    for (const char* address : {"::1", "no.such.host.invalid"}) {
        EXPECT_FALSE(bridge.listen(0, QString::fromLatin1(address))) << address;
        EXPECT_EQ(bridge.listenError(), QStringLiteral("不是IPv4地址或主机名")) << address;
    }
    // A port another holds: the common reasons in the console's language.
    OpcBridge holder;
    ASSERT_TRUE(holder.listen(0, QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(bridge.listen(holder.port(), QStringLiteral("127.0.0.1")));
    EXPECT_EQ(bridge.listenError(), QStringLiteral("端口已被其他程序占用"));
    EXPECT_TRUE(bridge.listen(0, QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(bridge.listenError().isEmpty());
}

TEST_F(ConsoleTest, AnUnusableOpcAddressSettingShowsWhyItCannotBeListenedOn)
{
    const QByteArray previous = qgetenv("QUORI_OPC_ADDRESS");
    qputenv("QUORI_OPC_ADDRESS", "::1");
    prepareFolder();
    start();
    qunsetenv("QUORI_OPC_ADDRESS");
    if (!previous.isEmpty())
        qputenv("QUORI_OPC_ADDRESS", previous);
    EXPECT_FALSE(main().ServerSocket1().isListening());
    ASSERT_TRUE(waitUntil([&] { return !prompts.shown().isEmpty(); }));
    EXPECT_TRUE(messages().first().contains(QStringLiteral("::1"))) << messages().first().toStdString();
    EXPECT_TRUE(messages().first().contains(QStringLiteral("不是IPv4地址或主机名")))
        << messages().first().toStdString();
}
