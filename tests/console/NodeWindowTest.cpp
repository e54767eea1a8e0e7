// The node window: the rtuinfo grid, the leafinfo grid that follows its
// current row, and edits through the navigators written to the tables.
#include "ConsoleFixture.h"

#include "console/DBNavigator.h"
#include "console/RecordSetModel.h"
#include "console/nodeconfig.h"

#include "platform/ui/UiDriver.h"

#include <QJsonObject>
#include <QTableView>
#include <QToolButton>

using namespace consoletest;
using quoritest::waitUntil;

namespace {

// Two plain IDs: SetUp gives kId1 two leafinfo rows and kId2 none.
const QString kId1 = QStringLiteral("DTU00001");
const QString kId2 = QStringLiteral("DTU00002");
// An ID that would change a statement built from it.
const QString kOddId = QStringLiteral("X' or '1'='1");

} // namespace

// Fixture seeding three rtuinfo rows and kId1's two leafinfo rows before the console starts, so
// each test begins from the same tables.
struct NodeWindowTest : ConsoleTest {
    void SetUp() override
    {
        ConsoleTest::SetUp();
        prepareFolder();
        db->addRtu(kId1, QStringLiteral("123456"), QStringLiteral("一号楼"));
        db->addRtu(kId2, QStringLiteral("654321"));
        db->addRtu(kOddId, QStringLiteral("111111"));
        // One insert with two value tuples binds the eight parameters in order, four per row.
        db->exec(QStringLiteral("insert into leafinfo (RTUID, LeafName, DataType, RW) values (?, ?, ?, ?), (?, ?, ?, ?)"),
                 {kId1, QStringLiteral("Pressure"), QStringLiteral("R4"), QStringLiteral("R"), kId1,
                  QStringLiteral("FlowRate"), QStringLiteral("R4"), QStringLiteral("R")});
        // start comes after seeding, so the console opens tables that already hold these rows.
        start();
    }

    TfrmNodeconfig& window() { return console->frmNodeconfig; }
    // Query3 holds the rtuinfo rows behind DBGrid1 and Query4 the leafinfo rows behind DBGrid2, as
    // the tests read them.
    RecordSetModel& query3() { return window().Query3(); }
    RecordSetModel& query4() { return window().Query4(); }

    // The texts of a grid's rows as the grid shows them.
    static QList<QStringList> shown(const QTableView& grid)
    {
        // Reads each cell's display data from the grid's model, so empty cells come back as empty
        // strings.
        QList<QStringList> rows;
        const QAbstractItemModel* m = grid.model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < m->columnCount(); ++c)
                row << m->data(m->index(r, c)).toString();
            rows << row;
        }
        return rows;
    }
    // Clicks a cell of the rtuinfo grid as the operator does.
    void clickRegistryRow(int row)
    {
        QTableView& grid = window().DBGrid1();
        grid.setCurrentIndex(grid.model()->index(row, 0));
        // Setting the current index alone does not count as a click here; the clicked signal is
        // emitted as well so the window's click handling runs.
        emit grid.clicked(grid.currentIndex());
    }
    void press(const char* navigator, const char* button)
    {
        // Finds the navigator and its button by object name; the asserts stop the test if the
        // button is missing or disabled.
        QToolButton* b = window().findChild<DBNavigator*>(QLatin1String(navigator))->findChild<QToolButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        ASSERT_TRUE(b->isEnabled()) << navigator << " " << button;
        b->click();
    }
    QList<QStringList> leafRows()
    {
        // Ordered by rowid, so the two seeded rows come first and rows the test inserts follow.
        return db->rows(QStringLiteral("select RTUID, LeafName, DataType, RW from leafinfo order by rowid"));
    }
};

TEST_F(NodeWindowTest, TheMenuShowsTheWindowWithTwoClosedGrids)
{
    EXPECT_FALSE(window().isVisible());
    click("N18");
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().windowTitle(), QStringLiteral("节点配置窗口"));
    EXPECT_TRUE(main().isEnabled()); // modeless
    EXPECT_EQ(window().DBGrid1().model()->rowCount(), 0);
    // Both grids stay empty until the database is opened.
    EXPECT_EQ(window().DBGrid2().model()->rowCount(), 0);
    EXPECT_EQ(window().DBGrid2().model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("LeafName"));
    window().close(); // only hides
    EXPECT_FALSE(window().isVisible());
    click("N18");
    EXPECT_TRUE(window().isVisible());
}

TEST_F(NodeWindowTest, TheNodeGridFollowsTheClickedRegistryRowByABoundId)
{
    // Button1 opens the tables; the first registry row's third column is empty because SetUp gave
    // it no value.
    window().findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    ASSERT_EQ(query3().rowCount(), 3);
    EXPECT_EQ(shown(window().DBGrid1())[0],
              (QStringList{kId1, QStringLiteral("123456"), QString(), QStringLiteral("一号楼")}));

    clickRegistryRow(0);
    EXPECT_EQ(shown(window().DBGrid2()),
              (QList<QStringList>{{kId1, QStringLiteral("Pressure"), QStringLiteral("R4"), QStringLiteral("R")},
                                  {kId1, QStringLiteral("FlowRate"), QStringLiteral("R4"), QStringLiteral("R")}}));
    clickRegistryRow(1); // a DTU without nodes
    EXPECT_EQ(query4().rowCount(), 0);
    clickRegistryRow(2); // the ID is a value, not statement text
    EXPECT_EQ(query4().rowCount(), 0);
    // No prompt may appear, so none of the three clicks raised an error.
    EXPECT_TRUE(prompts.shown().isEmpty());
}

TEST_F(NodeWindowTest, TheNodeGridFollowsTheCurrentRegistryRowHoweverItMoves)
{
    // kId2 gets a single Level node, so the first two registry rows show different node lists.
    db->exec(QStringLiteral("insert into leafinfo (RTUID, LeafName) values (?, ?)"), {kId2, QStringLiteral("Level")});
    click("N18");
    auto nodes = [&] {
        QStringList names;
        for (const QStringList& row : shown(window().DBGrid2()))
            names << row[1];
        return names;
    };
    // Drives DBGrid1 through UiDriver with a verb and the grid's path; an error key in the answer
    // fails the case.
    auto ui = [](const char* verb, QJsonObject more = {}) {
        more.insert(QStringLiteral("ui"), QLatin1String(verb));
        more.insert(QStringLiteral("path"), QStringLiteral("frmNodeconfig/DBGrid1"));
        const QJsonObject answer = UiDriver::execute(more);
        EXPECT_FALSE(answer.contains(QStringLiteral("error"))) << verb;
    };
    const QStringList first{QStringLiteral("Pressure"), QStringLiteral("FlowRate")};
    const QStringList second{QStringLiteral("Level")};
    struct Case {
        const char* name;
        std::function<void()> move;
        QStringList nodes;
    };
    // The cases run in order on one window: Down and Up move between kId1 and kId2, Last reaches
    // kOddId with no nodes, and deleting the first row makes kId2's row current.
    const Case cases[] = {
        {"the database opened: the first row", [&] { window().findChild<QPushButton*>(QStringLiteral("Button1"))->click(); },
         first},
        {"the down key", [&] { ui("key", {{QStringLiteral("key"), QStringLiteral("Down")}}); }, second},
        {"the up key", [&] { ui("key", {{QStringLiteral("key"), QStringLiteral("Up")}}); }, first},
        {"selected from outside", [&] { ui("select", {{QStringLiteral("row"), 1}}); }, second},
        {"the navigator's last", [&] { press("DBNavigator1", "nbLast"); }, {}},
        {"the navigator's first", [&] { press("DBNavigator1", "nbFirst"); }, first},
        {"the current row deleted", [&] { press("DBNavigator1", "nbDelete"); }, second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.move();
        // The node grid may update only after the move returns, so the test waits until the query
        // is active and shows the expected nodes.
        EXPECT_TRUE(waitUntil([&] { return query4().isActive() && nodes() == c.nodes; }))
            << nodes().join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(query4().rowCount(), c.nodes.size());
    }
    EXPECT_TRUE(prompts.shown().isEmpty());
}

TEST_F(NodeWindowTest, EditsInsertsAndDeletesGoStraightToTheTables)
{
    window().Button1Click();
    clickRegistryRow(0);

    // Edit a cell, then post.
    QAbstractItemModel* nodes = window().DBGrid2().model();
    // setData only puts the record in edit state; the table keeps the old value until a post.
    ASSERT_TRUE(nodes->setData(nodes->index(1, 1), QStringLiteral("Flow"), Qt::EditRole));
    EXPECT_EQ(query4().state(), RecordSetModel::State::Edit);
    EXPECT_EQ(leafRows()[1][1], QStringLiteral("FlowRate")); // not yet
    press("DBNavigator2", "nbPost");
    EXPECT_EQ(leafRows()[1][1], QStringLiteral("Flow"));

    // An edit cancelled leaves the table and the grid as they were.
    ASSERT_TRUE(nodes->setData(nodes->index(1, 3), QStringLiteral("W"), Qt::EditRole));
    press("DBNavigator2", "nbCancel");
    EXPECT_EQ(nodes->data(nodes->index(1, 3)).toString(), QStringLiteral("R"));
    EXPECT_EQ(leafRows()[1][3], QStringLiteral("R"));

    // Moving to another row posts the edit.
    ASSERT_TRUE(nodes->setData(nodes->index(1, 2), QStringLiteral("I2"), Qt::EditRole));
    // Moving with nbFirst while editing posts the pending change before the move.
    press("DBNavigator2", "nbFirst");
    EXPECT_EQ(leafRows()[1][2], QStringLiteral("I2"));
    EXPECT_EQ(query4().currentRow(), 0);

    // Insert a node, then post.
    press("DBNavigator2", "nbInsert");
    EXPECT_EQ(query4().state(), RecordSetModel::State::Insert);
    ASSERT_EQ(nodes->rowCount(), 3);
    // The insert happens at the current row 0, so the new record is row 0 of a three-row grid.
    ASSERT_TRUE(nodes->setData(nodes->index(0, 0), kId1, Qt::EditRole));
    ASSERT_TRUE(nodes->setData(nodes->index(0, 1), QStringLiteral("Temperature"), Qt::EditRole));
    press("DBNavigator2", "nbPost");
    EXPECT_EQ(leafRows().size(), 3);
    // Columns left unset read back as empty strings.
    EXPECT_EQ(leafRows()[2], (QStringList{kId1, QStringLiteral("Temperature"), QString(), QString()}));

    // An inserted row left untouched is dropped, not stored.
    press("DBNavigator2", "nbInsert");
    // Leaving an untouched inserted row drops it, so the grid and the table both stay at three
    // rows.
    press("DBNavigator2", "nbLast");
    EXPECT_EQ(nodes->rowCount(), 3);
    EXPECT_EQ(leafRows().size(), 3);

    // Delete the current node.
    press("DBNavigator2", "nbFirst");
    // The test expects the first row to be the posted Temperature node, so that is the row
    // deleted.
    press("DBNavigator2", "nbDelete");
    EXPECT_EQ(leafRows().size(), 2);
    EXPECT_FALSE(leafRows().contains(QStringList{kId1, QStringLiteral("Temperature"), QString(), QString()}));

    // The registry grid edits rtuinfo the same way.
    QAbstractItemModel* registry = window().DBGrid1().model();
    ASSERT_TRUE(registry->setData(registry->index(1, 3), QStringLiteral("二号楼"), Qt::EditRole));
    press("DBNavigator1", "nbPost");
    // Registry column 3 is addr, as reading it back from rtuinfo shows.
    EXPECT_EQ(db->rows(QStringLiteral("select addr from rtuinfo where RTUID = ?"), {kId2}),
              QList<QStringList>{{QStringLiteral("二号楼")}});
    EXPECT_TRUE(prompts.shown().isEmpty());
}

TEST_F(NodeWindowTest, TheNavigatorOffersWhatTheStateAllows)
{
    DBNavigator* nav = window().findChild<DBNavigator*>(QStringLiteral("DBNavigator1"));
    auto enabled = [&] {
        QStringList names;
        for (QToolButton* b : nav->findChildren<QToolButton*>())
            if (b->isEnabled())
                names << b->objectName();
        return names;
    };
    // With no open data set every navigator button is disabled.
    EXPECT_EQ(enabled(), QStringList());
    window().Button1Click();
    // On the first row First and Prior are off, and Post and Cancel are off outside edit state.
    EXPECT_EQ(enabled(), (QStringList{"nbNext", "nbLast", "nbInsert", "nbDelete", "nbEdit", "nbRefresh"}));
    press("DBNavigator1", "nbLast");
    EXPECT_EQ(enabled(), (QStringList{"nbFirst", "nbPrior", "nbInsert", "nbDelete", "nbEdit", "nbRefresh"}));
    press("DBNavigator1", "nbEdit");
    // Edit state turns on Post and Cancel and turns off nbEdit itself; Next and Last stay off on
    // the last row.
    EXPECT_EQ(enabled(), (QStringList{"nbFirst", "nbPrior", "nbInsert", "nbDelete", "nbPost", "nbCancel", "nbRefresh"}));
    press("DBNavigator1", "nbCancel");

    // Rows added by others appear at a refresh.
    db->addRtu(QStringLiteral("DTU00004"), QStringLiteral("444444"));
    // nbRefresh reads the table again, so the row added straight to the database makes four.
    press("DBNavigator1", "nbRefresh");
    EXPECT_EQ(query3().rowCount(), 4);
}

TEST_F(NodeWindowTest, ARefusedEditShowsTheErrorAndKeepsWhatWasTyped)
{
    window().Button1Click();
    clickRegistryRow(0);
    QAbstractItemModel* nodes = window().DBGrid2().model();
    ASSERT_TRUE(nodes->setData(nodes->index(0, 1), QStringLiteral("P"), Qt::EditRole));
    // Dropping the table after the edit makes the post fail.
    db->exec(QStringLiteral("drop table leafinfo"));
    press("DBNavigator2", "nbPost");
    // The refused post shows one prompt that names the table, and it leaves the record in edit
    // state with the typed value kept.
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_TRUE(messages().first().contains(QStringLiteral("leafinfo"))) << messages().first().toStdString();
    EXPECT_EQ(query4().state(), RecordSetModel::State::Edit);
    EXPECT_EQ(nodes->data(nodes->index(0, 1)).toString(), QStringLiteral("P"));
}

TEST_F(NodeWindowTest, ANodeAddedHereIsReportedBadAtTheNextDisconnect)
{
    auto dtu = loginDtu("DTU00001");
    // The online flag turns 1 once the DTU has logged in.
    ASSERT_TRUE(waitUntil([&] { return db->onlineOf(kId1) == QStringLiteral("1"); }));

    window().Button1Click();
    clickRegistryRow(0);
    QAbstractItemModel* nodes = window().DBGrid2().model();
    press("DBNavigator2", "nbInsert");
    ASSERT_TRUE(nodes->setData(nodes->index(0, 0), kId1, Qt::EditRole));
    ASSERT_TRUE(nodes->setData(nodes->index(0, 1), QStringLiteral("Level"), Qt::EditRole));
    press("DBNavigator2", "nbPost");

    main().Timer1().stop(); // a tick would hand the lines on before they are looked at
    // Discards the queued lines so only those from the disconnect are checked.
    main().Outbox().takeAll();
    dtu->client.close();
    ASSERT_TRUE(waitUntil([&] { return db->onlineOf(kId1) == QStringLiteral("0"); }));
    const QStringList lines = takeOpcLines();
    // Every node of the DTU, including Level added through the grid, is reported BAD, in the order
    // the rows were added.
    EXPECT_EQ(lines.filter(QStringLiteral("=BAD")),
              (QStringList{QStringLiteral("DTU00001.Pressure=BAD\r\n"), QStringLiteral("DTU00001.FlowRate=BAD\r\n"),
                           QStringLiteral("DTU00001.Level=BAD\r\n")}));
}
