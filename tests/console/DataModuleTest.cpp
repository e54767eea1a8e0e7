// The connection string of zuze.ini, the data module's statements, the
// OPC outbox and the hex dump of log lines.
#include "ConsoleFixture.h"

#include "console/ConnectionString.h"
#include "console/DM1.h"
#include "console/HexDump.h"
#include "console/OpcOutbox.h"

using namespace consoletest;

// Shows the rules: the key matches whatever its case and the blanks around "="; quotes and a
// trailing line break are stripped; the first of two keys wins; a present but empty value gives an
// empty string, unlike a missing key, which gives nullopt; and "DataSource" without the blank does
// not match.
TEST(ConnectionStringTest, KeysAreFoundWhateverTheirCaseAndBlanks)
{
    struct Case {
        const char* text;
        std::optional<QString> source;
    };
    const Case cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.sqlite;Persist Security Info=False", QStringLiteral("a.sqlite")},
        {"data source = b.sqlite ", QStringLiteral("b.sqlite")},
        {"DATA SOURCE=\"c d.sqlite\";x=1", QStringLiteral("c d.sqlite")},
        {"Data Source='e.sqlite'", QStringLiteral("e.sqlite")},
        {"Data Source=f.sqlite\r\n", QStringLiteral("f.sqlite")},
        {"Data Source=first;Data Source=second", QStringLiteral("first")},
        {"Data Source=", QString()},
        {"Provider=Microsoft.Jet.OLEDB.4.0", std::nullopt},
        {"DataSource=g.sqlite;junk", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectionStringValue(QString::fromUtf8(c.text), QStringLiteral("Data Source")), c.source) << c.text;
}

// A relative source is joined to the given folder, an absolute one is kept as it is, and a string
// without the key gives an empty string.
TEST(ConnectionStringTest, ARelativeDataSourceIsTakenFromTheWorkingFolder)
{
    EXPECT_EQ(ConnectionDataSource(QStringLiteral("Data Source=db/x.sqlite"), QStringLiteral("/work/desk")),
              QStringLiteral("/work/desk/db/x.sqlite"));
    EXPECT_EQ(ConnectionDataSource(QStringLiteral("Data Source=/var/x.sqlite"), QStringLiteral("/work/desk")),
              QStringLiteral("/var/x.sqlite"));
    EXPECT_EQ(ConnectionDataSource(QStringLiteral("Provider=x"), QStringLiteral("/work/desk")), QString());
}

// Each byte becomes two upper-case hex digits and a blank, so the text is three times the byte
// count and ends in a blank.
TEST(HexDumpTest, TwoDigitsAndABlankPerByte)
{
    EXPECT_EQ(HexDump(QByteArray()), QString());
    EXPECT_EQ(HexDump(QByteArray("AB")), QStringLiteral("41 42 "));
    EXPECT_EQ(HexDump(QByteArray::fromHex("00ff0a")), QStringLiteral("00 FF 0A "));
}

// queue encodes text, while queueBytes keeps bytes as they are. Each item is stored with one CRLF,
// and takeAll adds a second CRLF per item, then empties the outbox, so a second takeAll gives
// nothing.
TEST(OpcOutboxTest, EachLineLeavesWithTwoLineBreaks)
{
    OpcOutbox outbox;
    outbox.queue(QStringLiteral("DTU00001.OnLine=1"));
    outbox.queue(QStringLiteral("DTU00001.DI1=中"));
    outbox.queueBytes("raw \x80\xFF");
    EXPECT_EQ(outbox.items(), (QList<QByteArray>{"DTU00001.OnLine=1\r\n", "DTU00001.DI1=\xD6\xD0\r\n", "raw \x80\xFF\r\n"}));
    EXPECT_EQ(outbox.takeAll(), QByteArray("DTU00001.OnLine=1\r\n\r\nDTU00001.DI1=\xD6\xD0\r\n\r\nraw \x80\xFF\r\n\r\n"));
    EXPECT_TRUE(outbox.isEmpty());
    EXPECT_EQ(outbox.takeAll(), QByteArray());
}

// A data module of its own, opened on the console.sqlite made by prepareFolder, while db is a
// second connection to the same file for setup and checks.
struct DataModuleTest : ConsoleTest {
    TDataModule1 dm;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        prepareFolder();
        dm.setConnectionString(QStringLiteral("Data Source=console.sqlite"));
        ASSERT_TRUE(dm.open());
    }
};

// Values are bound, so the quoted ID is stored as a plain row, "%" matches no ID and the "or
// '1'='1" text deletes nothing. That leaves two rows (DTU00001 and the quoted one) until the
// quoted ID itself is deleted.
TEST_F(DataModuleTest, OutsideTextIsBoundNeverPartOfTheStatement)
{
    // IDs that would change a statement built from them.
    const QString quote = QStringLiteral("A'); drop table rtuinfo; --");
    const QString wildcard = QStringLiteral("%");
    db->addRtu(QStringLiteral("DTU00001"), QStringLiteral("123456"), QStringLiteral("home"));
    dm.appendRtu(quote, QStringLiteral("x"));
    // One row, with an empty address, since appendRtu was given none.
    EXPECT_EQ(dm.addressesOf(quote), QStringList{QString()});
    dm.setOnline(quote, QStringLiteral("1"));
    EXPECT_EQ(db->onlineOf(quote), QStringLiteral("1"));
    EXPECT_EQ(dm.addressesOf(wildcard), QStringList());
    dm.deleteRtu(wildcard);
    dm.deleteRtu(QStringLiteral("DTU00001' or '1'='1"));
    EXPECT_EQ(dm.rtuRows(100).size(), 2);
    dm.deleteRtu(quote);
    EXPECT_EQ(dm.rtuRows(100).size(), 1);
    EXPECT_EQ(dm.addressesOf(QStringLiteral("DTU00001")), QStringList{QStringLiteral("home")});
}

TEST_F(DataModuleTest, RowsComeInQueryOrderUpToTheLimitAndColumnsByAnyCase)
{
    for (int i = 0; i < 5; ++i)
        db->addRtu(QStringLiteral("ID%1").arg(i), QStringLiteral("pw%1").arg(i));
    // Of five rows inserted, a limit of 3 gives the first three in insert order, so the last one
    // is ID2.
    const auto rows = dm.rtuRows(3);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].id, QStringLiteral("ID2"));
    EXPECT_EQ(rows[2].password, QStringLiteral("pw2"));

    // A table whose columns are spelt in other cases.
    db->exec(QStringLiteral("drop table leafinfo"));
    db->exec(QStringLiteral("create table leafinfo (rtuid text, leafname text)"));
    db->exec(QStringLiteral("insert into leafinfo values ('ID1', 'A'), ('ID2', 'B'), ('ID1', 'C')"));
    EXPECT_EQ(dm.leafNamesOf(QStringLiteral("ID1")), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
}

// With the table dropped, statements throw DatabaseError; once the module is closed, even a read
// throws.
TEST_F(DataModuleTest, FailedStatementsRaiseAndAClosedDatabaseToo)
{
    db->exec(QStringLiteral("drop table rtuinfo"));
    EXPECT_THROW(dm.rtuRows(20), DatabaseError);
    EXPECT_THROW(dm.appendRtu(QStringLiteral("a"), QStringLiteral("b")), DatabaseError);
    dm.close();
    EXPECT_FALSE(dm.isOpen());
    EXPECT_THROW(dm.leafNamesOf(QStringLiteral("a")), DatabaseError);
}

TEST_F(DataModuleTest, ALockedDatabaseIsWaitedForBrieflyThenNotAtAllForAPause)
{
    // The module's clock reads now, so the test moves the busy pause forward by hand.
    qint64 now = 0;
    dm.setClock([&] { return now; });
    QStringList logged;
    dm.setLog([&](const QString& line) { logged << line; });
    const QString id = QStringLiteral("DTU00001");
    db->addRtu(id, QStringLiteral("123456"));
    EXPECT_EQ(dm.busyTimeout(), TDataModule1::BusyTimeoutMs);

    // Another connection holds the write lock: a statement waits once, the
    // statements of the pause after it do not wait at all.
    db->exec(QStringLiteral("begin immediate"));
    EXPECT_THROW(dm.appendRtu(QStringLiteral("a"), QStringLiteral("b")), DatabaseBusy);
    EXPECT_EQ(dm.busyTimeout(), 0);
    now += TDataModule1::BusyPauseMs - 1;
    EXPECT_THROW(dm.appendRtu(QStringLiteral("a"), QStringLiteral("b")), DatabaseBusy);
    EXPECT_EQ(dm.addressesOf(id), QStringList{QString()}); // reads go on
    EXPECT_EQ(dm.busyTimeout(), 0);
    now += 1;
    dm.addressesOf(id);
    EXPECT_EQ(dm.busyTimeout(), TDataModule1::BusyTimeoutMs);

    // A DTU's state is kept, the newest per ID, and logged once.
    dm.setOnline(id, QStringLiteral("1"));
    dm.setOnline(id, QStringLiteral("0"));
    EXPECT_EQ(dm.pendingOnline(), (QMap<QString, QString>{{id, QStringLiteral("0")}}));
    dm.retryPending();
    EXPECT_EQ(dm.pendingOnline().size(), 1);
    EXPECT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.value(0).startsWith(QStringLiteral("数据库被锁定,DTU在线状态稍后写入: "))) << logged.value(0).toStdString();

    // Released: the kept state is written, and a newer one written at once
    // is not overwritten by it.
    db->exec(QStringLiteral("commit"));
    dm.retryPending();
    EXPECT_TRUE(dm.pendingOnline().isEmpty());
    EXPECT_EQ(db->onlineOf(id), QStringLiteral("0"));
    db->exec(QStringLiteral("begin immediate"));
    now += TDataModule1::BusyPauseMs;
    dm.setOnline(id, QStringLiteral("1"));
    db->exec(QStringLiteral("commit"));
    dm.setOnline(id, QStringLiteral("1"));
    EXPECT_TRUE(dm.pendingOnline().isEmpty());
    EXPECT_EQ(db->onlineOf(id), QStringLiteral("1"));
    // Logged again: the earlier failure was over.
    EXPECT_EQ(logged.size(), 2);
}

// Keys grow with each append. writeKeys(after, limit) gives the keys above after, up to limit;
// writeRowsOf skips missing keys and returns rows in table order whatever order the keys are asked
// in; takeWrite is true only for the call that deleted the row.
TEST_F(DataModuleTest, WriteKeysComeAfterAKeyUpToALimitRowsByKeyAndATakeSaysWhetherItDeleted)
{
    const qint64 first = dm.appendWrite(QStringLiteral("DTU00001"), QStringLiteral("DO1"), "1");
    const qint64 second = dm.appendWrite(QStringLiteral("DTU00001"), QStringLiteral("COMSTR"), "\x80\xFF");
    const qint64 third = dm.appendWrite(QStringLiteral("DTU00002"), QStringLiteral("DO2"), "0");
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    const auto keys = [](const QList<TDataModule1::WriteRow>& rows) {
        QList<qint64> k;
        for (const auto& r : rows)
            k << r.key;
        return k;
    };
    EXPECT_EQ(dm.writeKeys(0, 2), (QList<qint64>{first, second}));
    EXPECT_EQ(dm.writeKeys(second, 2), QList<qint64>{third});
    // By key, in table order, those that are there.
    EXPECT_EQ(keys(dm.writeRowsOf({third, first, third + 100})), (QList<qint64>{first, third}));
    EXPECT_TRUE(dm.writeRowsOf({}).isEmpty());
    const QList<TDataModule1::WriteRow> one = dm.writeRowsOf({second});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].id, QStringLiteral("DTU00001"));
    EXPECT_EQ(one[0].action, QStringLiteral("COMSTR"));
    EXPECT_EQ(one[0].value, QByteArray("\x80\xFF"));
    EXPECT_TRUE(dm.takeWrite(second));
    EXPECT_FALSE(dm.takeWrite(second));
    EXPECT_EQ(dm.writeKeys(0, 10), (QList<qint64>{first, third}));

    // A transaction: rolled back, nothing of it stays.
    dm.begin();
    dm.appendWrite(QStringLiteral("DTU00003"), QStringLiteral("DO1"), "1");
    dm.rollback();
    EXPECT_EQ(dm.writeKeys(0, 10).size(), 2);
}
