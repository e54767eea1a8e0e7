// The connection string of zuze.ini, the data module's statements, the
// OPC outbox and the hex dump of log lines.
#include "ConsoleFixture.h"

#include "console/ConnectionString.h"
#include "console/DM1.h"
#include "console/HexDump.h"
#include "console/OpcOutbox.h"

using namespace consoletest;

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

TEST(ConnectionStringTest, ARelativeDataSourceIsTakenFromTheWorkingFolder)
{
    EXPECT_EQ(ConnectionDataSource(QStringLiteral("Data Source=db/x.sqlite"), QStringLiteral("/work/desk")),
              QStringLiteral("/work/desk/db/x.sqlite"));
    EXPECT_EQ(ConnectionDataSource(QStringLiteral("Data Source=/var/x.sqlite"), QStringLiteral("/work/desk")),
              QStringLiteral("/var/x.sqlite"));
    EXPECT_EQ(ConnectionDataSource(QStringLiteral("Provider=x"), QStringLiteral("/work/desk")), QString());
}

TEST(HexDumpTest, TwoDigitsAndABlankPerByte)
{
    EXPECT_EQ(HexDump(QByteArray()), QString());
    EXPECT_EQ(HexDump(QByteArray("AB")), QStringLiteral("41 42 "));
    EXPECT_EQ(HexDump(QByteArray::fromHex("00ff0a")), QStringLiteral("00 FF 0A "));
}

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

TEST_F(DataModuleTest, OutsideTextIsBoundNeverPartOfTheStatement)
{
    // IDs that would change a statement built from them.
    const QString quote = QStringLiteral("A'); drop table rtuinfo; --");
    const QString wildcard = QStringLiteral("%");
    db->addRtu(QStringLiteral("DTU00001"), QStringLiteral("123456"), QStringLiteral("home"));
    dm.appendRtu(quote, QStringLiteral("x"));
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

TEST_F(DataModuleTest, FailedStatementsRaiseAndAClosedDatabaseToo)
{
    db->exec(QStringLiteral("drop table rtuinfo"));
    EXPECT_THROW(dm.rtuRows(20), DatabaseError);
    EXPECT_THROW(dm.appendRtu(QStringLiteral("a"), QStringLiteral("b")), DatabaseError);
    dm.close();
    EXPECT_FALSE(dm.isOpen());
    EXPECT_THROW(dm.leafNamesOf(QStringLiteral("a")), DatabaseError);
}
