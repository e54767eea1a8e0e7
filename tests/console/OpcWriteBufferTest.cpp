// The write buffer: commands from the OPC clients into writebuf and the
// poll that executes them through the control, with a DTU logged in over
// loopback; what one command, one client and one tick may hold; a row that
// cannot be deleted; a locked database.
#include "OpcFixture.h"

using namespace consoletest;
using quoritest::waitUntil;

namespace {

const QString kId = kOpcDtu;
const QString kRefusedLong = QStringLiteral("OPC命令超出长度上限,已拒绝: ");
const QString kRefusedFull = QStringLiteral("OPC命令等待执行已达上限,已拒绝: ");

} // namespace

TEST_F(OpcBridgeTest, WriteCommandsAreStoredAndExecutedAtTheNextTick)
{
    struct Case {
        QByteArray block; // a client's first write
        QList<QStringList> stored;
        QList<QByteArray> sent; // remote payloads, or 'Z' data packets
    };
    const Case cases[] = {
        // A command ends at its line end; a first write without one is a
        // command once the client pauses (it writes a command a write).
        {"DTU00001.DO1=1\r\n", {{kId, QStringLiteral("DO1"), QStringLiteral("1")}}, {QByteArray::fromHex("0300010001")}},
        {"DTU00001.do2=0", {{kId, QStringLiteral("DO2"), QStringLiteral("0")}}, {QByteArray::fromHex("0300020000")}},
        {"DTU00001.DO1", {}, {}},
        {"DTU00001.DO1=1\r\nDTU00001.DO2=1\r\n",
         {{kId, QStringLiteral("DO1"), QStringLiteral("1")}, {kId, QStringLiteral("DO2"), QStringLiteral("1")}},
         {QByteArray::fromHex("0300010001"), QByteArray::fromHex("0300020002")}},
        {"\r\nDTU00001.DO2=0\nDTU00001.DO1\rDTU00001.COMSTR=ab\r\n",
         {{kId, QStringLiteral("DO2"), QStringLiteral("0")}, {kId, QStringLiteral("COMSTR"), QStringLiteral("ab")}},
         {QByteArray::fromHex("0300020000"), QByteArray("Zab")}},
        {"DTU00001.DO2=OnLine", {{kId, QStringLiteral("DO2"), QStringLiteral("OnLine")}}, {}},
        {"DTU00001.comstr=  hello  \r\n", {{kId, QStringLiteral("COMSTR"), QStringLiteral("  hello  ")}},
         {QByteArray("Zhello")}},
    };
    const QStringList marker{QStringLiteral("DTU00009"), QStringLiteral("MARK"), QStringLiteral("1")};
    for (const Case& c : cases) {
        auto client = connectClient();
        client->send(c.block);
        if (!c.stored.isEmpty()) {
            // A block without a line end is a command once the client pauses.
            ASSERT_TRUE(waitUntil([&] { return !writebuf().isEmpty(); })) << c.block.toStdString();
            EXPECT_EQ(writebuf(), c.stored) << c.block.toStdString();
        } else {
            // A command of an unknown DTU behind it shows that nothing came
            // of the block.
            client->send("\r\nDTU00009.MARK=1\r\n");
            ASSERT_TRUE(waitUntil([&] { return !writebuf().isEmpty(); })) << c.block.toStdString();
            EXPECT_EQ(writebuf(), QList<QStringList>{marker}) << c.block.toStdString();
        }
        main().Timer1Timer();
        EXPECT_TRUE(writebuf().isEmpty());
        EXPECT_EQ(payloadsSoFar(), c.sent) << c.block.toStdString();
    }
    EXPECT_FALSE(log().contains(QStringLiteral("Write Buf Failed")));
}

TEST_F(OpcBridgeTest, AComstrValueReachesTheDtuByteForByte)
{
    // Each a client's first write. The value's bytes, trimmed of blanks and line breaks only: bytes that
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
        auto client = connectClient();
        client->send(c.block);
        ASSERT_TRUE(waitUntil([&] { return !writebuf().isEmpty(); })) << c.block.toHex().toStdString();
        EXPECT_EQ(db->rows(QStringLiteral("select typeof(value) from writebuf")),
                  QList<QStringList>{{c.storedAs}}) << c.block.toHex().toStdString();
        main().Timer1Timer();
        EXPECT_TRUE(writebuf().isEmpty());
        EXPECT_EQ(payloadsSoFar(), QList<QByteArray>{c.sent}) << c.block.toHex().toStdString();
    }
    EXPECT_FALSE(log().contains(QStringLiteral("Write Buf Failed")));

    // A row another program stored as text goes out in code page 936.
    db->exec(QStringLiteral("insert into writebuf (RTUID, ACTION, value) values (?, ?, ?)"),
             {kId, QStringLiteral("COMSTR"), QStringLiteral(" 中文 ")});
    main().Timer1Timer();
    EXPECT_EQ(payloadsSoFar(), QList<QByteArray>{"Z\xD6\xD0\xCE\xC4"_ba});
}

TEST_F(OpcBridgeTest, OnePollExecutesAndDeletesEveryRowInTableOrder)
{
    db->exec(QStringLiteral("insert into writebuf (RTUID, ACTION, value) values (?, ?, ?), (?, ?, ?), (?, ?, ?)"),
             {kId, QStringLiteral("DO1"), QStringLiteral("1"), QStringLiteral("DTU00009"), QStringLiteral("DO1"),
              QStringLiteral("1"), kId, QStringLiteral("DO2"), QStringLiteral("1")});
    main().Timer1Timer();
    EXPECT_TRUE(writebuf().isEmpty()); // the unregistered ID's row too
    EXPECT_EQ(payloadsSoFar(), (QList<QByteArray>{QByteArray::fromHex("0300010001"), QByteArray::fromHex("0300020002")}));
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

TEST_F(OpcBridgeTest, AFloodIsOneRefusedLineUpToItsLineEnd)
{
    SilentClient flood(opcPort());
    ASSERT_TRUE(flood.connected());
    ASSERT_TRUE(waitUntil([&] { return main().ServerSocket1().clientCount() == 1; }));
    const qsizetype before = log().size();
    ASSERT_TRUE(flood.write(QByteArray(2 * 1024 * 1024, 'x')));
    // What follows without a line end still belongs to that line.
    ASSERT_TRUE(flood.write("DTU00001.DO1=1"));
    ASSERT_TRUE(flood.write("\r\nDTU00001.DO2=1\r\n"));
    ASSERT_TRUE(waitUntil([&] { return !writebuf().isEmpty(); }));
    EXPECT_EQ(writebuf(), (QList<QStringList>{{kId, QStringLiteral("DO2"), QStringLiteral("1")}}));
    EXPECT_EQ(log().mid(before), QStringList{kRefusedLong + QStringLiteral("xxxxxxxx")});
}

TEST_F(OpcBridgeTest, AValueLongerThanADtuPacketIsRefusedAndLoggedOnceUntilACommandIsTaken)
{
    auto client = connectClient();
    const qsizetype before = log().size();
    const auto comstr = [](char c, qsizetype n) { return "DTU00001.COMSTR=" + QByteArray(n, c) + "\r\n"; };

    client->send(comstr('a', MaxOpcValueBytes));
    ASSERT_TRUE(waitUntil([&] { return writebufCount() == 1; }));
    client->send(comstr('b', MaxOpcValueBytes + 1));
    ASSERT_TRUE(waitUntil([&] { return logCount(kRefusedLong, before) == 1; }));
    client->send(comstr('c', 5000)); // not logged again
    client->send("DTU00001.DO1=1\r\n");
    ASSERT_TRUE(waitUntil([&] { return writebufCount() == 2; }));
    client->send(comstr('d', MaxOpcValueBytes + 1)); // logged: a command was taken since
    ASSERT_TRUE(waitUntil([&] { return logCount(kRefusedLong, before) == 2; }));
    EXPECT_EQ(log().mid(before), QStringList(2, kRefusedLong + kId));

    main().Timer1Timer();
    EXPECT_EQ(payloadsSoFar(), (QList<QByteArray>{"Z" + QByteArray(MaxOpcValueBytes, 'a'), QByteArray::fromHex("0300010001")}));
}

TEST_F(OpcBridgeTest, OneTickExecutesABoundedNumberOfRowsTheRestWaitForTheNext)
{
    const int rows = 2 * OpcWriteBuffer::MaxRowsPerTick + 5;
    db->exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                            "insert into writebuf (RTUID, ACTION, value) select ?, 'COMSTR', i from n"),
             {rows, kId});
    for (int done = 0; done < rows;) {
        main().Timer1Timer();
        const int now = std::min(OpcWriteBuffer::MaxRowsPerTick, rows - done);
        QList<QByteArray> expected;
        for (int i = done + 1; i <= done + now; ++i)
            expected << "Z" + QByteArray::number(i);
        EXPECT_EQ(payloadsSoFar(), expected) << done;
        done += now;
        EXPECT_EQ(writebufCount(), rows - done);
    }
}

namespace {

// Commands for an ID the control does not know: executed, they send
// nothing. An overlong line behind them shows, logged, that the console
// has read them all.
QByteArray unknownLines(int n, bool marked = false)
{
    QByteArray block;
    for (int i = 0; i < n; ++i)
        block += "DTU00009.DO1=1\r\n";
    return marked ? block + "MARKER00." + QByteArray(MaxOpcCommandBytes, 'x') + "\r\n" : block;
}

} // namespace

TEST_F(OpcBridgeTest, AClientMayHaveABoundedNumberOfCommandsWaitingAndAllClientsTogetherToo)
{
    auto first = connectClient();
    const qsizetype before = log().size();
    first->send(unknownLines(OpcWriteBuffer::MaxWaitingPerClient + 5, true));
    ASSERT_TRUE(waitUntil([&] { return logCount(kRefusedLong, before) == 1; }));
    EXPECT_EQ(writebufCount(), OpcWriteBuffer::MaxWaitingPerClient);
    EXPECT_EQ(log().mid(before), (QStringList{kRefusedFull + QStringLiteral("DTU00009"), kRefusedLong + QStringLiteral("MARKER00")}));

    // Another client (another machine) has a bound of its own.
    auto second = connectClient(QStringLiteral("127.0.0.2"));
    second->send(unknownLines(1));
    ASSERT_TRUE(waitUntil([&] { return writebufCount() == OpcWriteBuffer::MaxWaitingPerClient + 1; }));

    // A tick executes some: the first client may store as many again.
    main().Timer1Timer();
    const int afterTick = OpcWriteBuffer::MaxWaitingPerClient + 1 - OpcWriteBuffer::MaxRowsPerTick;
    ASSERT_EQ(writebufCount(), afterTick);
    const int firstRan = OpcWriteBuffer::MaxWaitingPerClient - main().WriteBuffer().waiting(); // and the second's one
    first->send(unknownLines(firstRan + 1, true));
    ASSERT_TRUE(waitUntil([&] { return logCount(kRefusedLong, before) == 2; }));
    EXPECT_EQ(logCount(kRefusedFull, before), 2);
    EXPECT_EQ(writebufCount(), afterTick + firstRan);

    // More clients, each within its own bound, until the bound of them all.
    std::vector<std::unique_ptr<OpcClient>> more;
    while (logCount(kRefusedFull, before) == 2) {
        ASSERT_LT(more.size(), size_t(OpcBridge::MaxClients - 2));
        more.push_back(connectClient(QStringLiteral("127.0.0.%1").arg(3 + more.size())));
        more.back()->send(unknownLines(OpcWriteBuffer::MaxWaitingPerClient, true));
        ASSERT_TRUE(waitUntil([&] { return logCount(kRefusedLong, before) == 2 + qsizetype(more.size()); }));
    }
    // The shares of clients that have none waiting stay free for them.
    const int waiting = main().WriteBuffer().waiting();
    EXPECT_EQ(writebufCount(), waiting);
    EXPECT_LE(waiting, OpcWriteBuffer::MaxWaiting);
    EXPECT_GT(waiting, OpcWriteBuffer::MaxWaiting - 2 * OpcWriteBuffer::WaitingShare);

    // A client that leaves leaves its commands waiting, and counted.
    first.reset();
    ASSERT_TRUE(waitUntil([&] { return main().ServerSocket1().clientCount() == int(more.size()) + 1; }));
    EXPECT_EQ(main().WriteBuffer().waiting(), waiting);
}

TEST_F(OpcBridgeTest, ClientsTakeTurnsAndEachConnectedClientKeepsItsShare)
{
    // The OPC server first; then a program on another machine that writes
    // as much as it may and reconnects, again and again, until it may have
    // no more waiting.
    auto server = connectClient();
    const qsizetype before = log().size();
    int rounds = 0;
    while (logCount(kRefusedFull, before) == 0) {
        ASSERT_LT(++rounds, 20);
        auto flooder = connectClient(QStringLiteral("127.0.0.2"));
        flooder->send(unknownLines(OpcWriteBuffer::MaxWaitingPerClient, true));
        ASSERT_TRUE(waitUntil([&] { return logCount(kRefusedLong, before) == rounds; }));
    }
    ASSERT_TRUE(waitUntil([&] { return main().ServerSocket1().clientCount() == 1; }));
    EXPECT_LE(main().WriteBuffer().waiting(), OpcWriteBuffer::MaxWaiting);
    const int flooded = writebufCount();

    // The server's commands are taken, its share being its own.
    QByteArray block;
    for (int i = 1; i <= 2 * OpcWriteBuffer::MaxRowsPerTick; ++i)
        block += "DTU00001.COMSTR=" + QByteArray::number(i) + "\r\n";
    server->send(block);
    ASSERT_TRUE(waitUntil([&] { return writebufCount() == flooded + 2 * OpcWriteBuffer::MaxRowsPerTick; }));
    EXPECT_LE(main().WriteBuffer().waiting(), OpcWriteBuffer::MaxWaiting);

    // Each tick, the server's rows and those of the program, which has left,
    // take turns: half the rows each.
    for (int tick = 0; tick < 4; ++tick) {
        main().Timer1Timer();
        QList<QByteArray> expected;
        for (int i = tick * 10 + 1; i <= tick * 10 + 10; ++i)
            expected << "Z" + QByteArray::number(i);
        EXPECT_EQ(payloadsSoFar(), expected) << tick;
    }
    EXPECT_EQ(writebufCount(), flooded - 2 * OpcWriteBuffer::MaxRowsPerTick);
    EXPECT_EQ(logCount(kRefusedFull + kId, before), 0);
}

TEST_F(OpcBridgeTest, ARowTheDatabaseCannotDeleteNowEndsTheTickAndRunsFirstAtTheNext)
{
    auto client = connectClient();
    // More rows than three ticks take.
    const int rows = 3 * OpcWriteBuffer::MaxRowsPerTick + 5;
    QByteArray block;
    QList<QByteArray> expected;
    for (int i = 1; i <= rows; ++i) {
        block += "DTU00001.COMSTR=" + QByteArray::number(i) + "\r\n";
        expected << "Z" + QByteArray::number(i);
    }
    client->send(block);
    ASSERT_TRUE(waitUntil([&] { return writebufCount() == rows; }));

    // Another program reads the table through two ticks: none of it is
    // deleted, none runs, and it is logged once.
    const qsizetype before = log().size();
    db->exec(QStringLiteral("begin"));
    ASSERT_EQ(writebufCount(), rows);
    main().Timer1Timer();
    main().Timer1Timer();
    EXPECT_EQ(payloadsSoFar(), QList<QByteArray>());
    EXPECT_EQ(log().mid(before).size(), 1);
    EXPECT_EQ(logCount(QStringLiteral("数据库被锁定,OPC命令稍后执行: "), before), 1);
    db->exec(QStringLiteral("commit"));

    // Free again: the rows run in the order they came.
    QList<QByteArray> got;
    for (int tick = 0; tick < 4; ++tick) {
        main().Timer1Timer();
        got += payloadsSoFar();
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(writebufCount(), 0);
    EXPECT_EQ(logCount(QStringLiteral("writebuf的行未能删除"), before), 0);
}

TEST_F(OpcBridgeTest, ARowIsDeletedBeforeItRunsSoARowThatCannotBeDeletedNeverRuns)
{
    // A trigger that refuses the delete, and one that skips it quietly.
    const QString triggers[] = {
        QStringLiteral("create trigger keep before delete on writebuf when old.value = 'kept' "
                       "begin select raise(abort, 'kept by a trigger'); end"),
        QStringLiteral("create trigger keep before delete on writebuf when old.value = 'kept' "
                       "begin select raise(ignore); end"),
    };
    for (const QString& trigger : triggers) {
        db->exec(trigger);
        db->exec(QStringLiteral("insert into writebuf (RTUID, ACTION, value) values (?, ?, ?), (?, ?, ?), (?, ?, ?)"),
                 {kId, QStringLiteral("COMSTR"), QStringLiteral("kept"), kId, QStringLiteral("DO1"), QStringLiteral("1"),
                  kId, QStringLiteral("COMSTR"), QStringLiteral("x")});
        const qsizetype before = log().size();
        // The rows behind it run; it never does, and is logged once.
        main().Timer1Timer();
        EXPECT_EQ(payloadsSoFar(), (QList<QByteArray>{QByteArray::fromHex("0300010001"), "Zx"})) << trigger.toStdString();
        for (int tick = 0; tick < 3; ++tick) {
            main().Timer1Timer();
            EXPECT_EQ(payloadsSoFar(), QList<QByteArray>()) << trigger.toStdString();
        }
        EXPECT_EQ(writebuf(), (QList<QStringList>{{kId, QStringLiteral("COMSTR"), QStringLiteral("kept")}}));
        ASSERT_EQ(log().size(), before + 1);
        EXPECT_TRUE(log().last().startsWith(QStringLiteral("writebuf的行未能删除,命令不执行: DTU00001.COMSTR")))
            << log().last().toStdString();

        // Once it can be deleted it runs, once.
        db->exec(QStringLiteral("drop trigger keep"));
        main().Timer1Timer();
        main().Timer1Timer();
        EXPECT_EQ(payloadsSoFar(), QList<QByteArray>{"Zkept"});
        EXPECT_TRUE(writebuf().isEmpty());
    }
    EXPECT_FALSE(log().contains(QStringLiteral("Write Buf Failed")));
}

TEST_F(OpcBridgeTest, ALockedDatabaseKeepsCommandsAndDtuStatesForTheNextTick)
{
    auto client = connectClient();
    db->addRtu(QStringLiteral("DTU00002"), QStringLiteral("123456"));
    control().AddDTU(QStringLiteral("DTU00002"), QStringLiteral("123456"));

    // A row stored before, then another connection holds the write lock.
    db->exec(QStringLiteral("insert into writebuf (RTUID, ACTION, value) values (?, ?, ?)"),
             {kId, QStringLiteral("COMSTR"), QStringLiteral("stored before")});
    db->exec(QStringLiteral("begin immediate"));
    const qsizetype before = log().size();
    client->send("DTU00001.DO1=1\r\n");
    ASSERT_TRUE(waitUntil([&] { return main().WriteBuffer().keptCount() == 1; }));
    client->send("DTU00001.DO2=1\r\n");
    ASSERT_TRUE(waitUntil([&] { return main().WriteBuffer().keptCount() == 2; }));
    EXPECT_EQ(logCount(QStringLiteral("数据库被锁定,OPC命令稍后写入: "), before), 1);

    // A DTU that logs in meanwhile: its state waits too, the login goes on.
    auto second = loginDtu("DTU00002");
    ASSERT_TRUE(waitUntil([&] { return second->packets.size() >= 2; })); // login reply, input request
    EXPECT_EQ(console->DataModule1.pendingOnline(), (QMap<QString, QString>{{QStringLiteral("DTU00002"), QStringLiteral("1")}}));
    EXPECT_EQ(logCount(QStringLiteral("数据库被锁定,DTU在线状态稍后写入: "), before), 1);

    // Ticks while it is held: nothing is lost, nothing is sent, not even
    // the row that cannot be deleted now.
    main().Timer1Timer();
    main().Timer1Timer();
    EXPECT_EQ(payloadsSoFar(), QList<QByteArray>());
    EXPECT_EQ(main().WriteBuffer().keptCount(), 2);
    EXPECT_EQ(logCount(QStringLiteral("数据库被锁定,OPC命令稍后执行: "), before), 1);
    EXPECT_EQ(logCount(QStringLiteral("writebuf的行未能删除"), before), 0);

    // Released: the next tick stores and executes the commands in order
    // and writes the state.
    db->exec(QStringLiteral("commit"));
    main().Timer1Timer();
    // The client's in the order it wrote them; the row stored before, the
    // other program's, takes its turn among them.
    QList<QByteArray> sent = payloadsSoFar();
    EXPECT_EQ(sent.removeAll("Zstored before"), 1);
    EXPECT_EQ(sent, (QList<QByteArray>{QByteArray::fromHex("0300010001"), QByteArray::fromHex("0300020002")}));
    EXPECT_EQ(main().WriteBuffer().keptCount(), 0);
    EXPECT_TRUE(writebuf().isEmpty());
    EXPECT_EQ(db->onlineOf(QStringLiteral("DTU00002")), QStringLiteral("1"));
    EXPECT_TRUE(console->DataModule1.pendingOnline().isEmpty());
    EXPECT_TRUE(prompts.shown().isEmpty());
}

TEST_F(OpcBridgeTest, AtTheEndWhatTheClientsSentIsStoredOrLoggedAsNotRun)
{
    struct Case {
        const char* what;
        bool locked;
    };
    for (const Case& c : {Case{"a free database", false}, Case{"a database another program holds", true}}) {
        // A command written without a line end a moment before the end: the
        // console has read it and waits for the client's pause.
        auto client = connectClient();
        client->send("DTU00001.COMSTR=held");
        ASSERT_TRUE(waitUntil([&] { return main().WriteBuffer().unendedBytes() > 0; })) << c.what;
        const qsizetype before = log().size();
        if (c.locked)
            db->exec(QStringLiteral("begin exclusive")); // the test's connection: another program
        // No time left to wait for the lock.
        main().DataModule1().waitForLocksUntil(main().DataModule1().clockMs());
        EXPECT_EQ(main().WriteBuffer().finish(), c.locked ? 1 : 0) << c.what;
        EXPECT_EQ(main().WriteBuffer().unendedBytes(), 0);
        if (c.locked) {
            db->exec(QStringLiteral("commit"));
            const QStringList lines = log().mid(before); // behind the store's failure
            EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{QStringLiteral("数据库被锁定,1条OPC命令未能写入,不执行"),
                                                      QStringLiteral("未执行的OPC命令: DTU00001.COMSTR")}));
            EXPECT_TRUE(writebuf().isEmpty());
        } else {
            EXPECT_EQ(writebuf(), (QList<QStringList>{{kId, QStringLiteral("COMSTR"), QStringLiteral("held")}}));
            db->exec(QStringLiteral("delete from writebuf"));
        }
    }
}
