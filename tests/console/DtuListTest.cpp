// The DTU list and the commands of the menu "DTU管理": add, delete, close,
// close all and counter reset, and the list's context menu.
#include "ConsoleFixture.h"

#include "console/adddtu.h"

#include "platform/codec/Cp936.h"

#include <QLineEdit>

using namespace consoletest;
using quoritest::waitUntil;

namespace {

// Pads the number to five digits after "DTU", so idOf(2) gives "DTU00002": eight characters, the
// length the add dialog accepts.
QString idOf(int n)
{
    return QStringLiteral("DTU%1").arg(n, 5, 10, QLatin1Char('0'));
}

} // namespace

// Fixture whose DTUs are written into rtuinfo before the console starts, so they are loaded at
// start instead of being added through the dialog.
struct DtuListTest : ConsoleTest {
    // Rows must go in after prepareFolder and before start. Each row gets its own address ("楼1",
    // "楼2", …), so the address column can be checked against a known row.
    void startWith(int dtus)
    {
        prepareFolder();
        for (int i = 1; i <= dtus; ++i)
            db->addRtu(idOf(i), QStringLiteral("123456"), QStringLiteral("楼%1").arg(i));
        start();
    }

    // The console's own add dialog, the same one the "DTU2" item shows, so text set here is what
    // its button handler reads.
    TfrmAddDTU& dialog() { return console->frmAddDTU; }
    // Types an entry into the add dialog and presses "新增".
    void enter(const QString& id, const QString& password)
    {
        dialog().findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(id);
        dialog().findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(password);
        dialog().findChild<QPushButton*>(QStringLiteral("suiButton1"))->click();
    }
    // Reads rtuinfo directly, so an ID stored in two rows appears twice, in the order the query
    // returns them.
    QStringList storedIds()
    {
        QStringList ids;
        for (const QStringList& row : db->rows(QStringLiteral("select RTUID from rtuinfo")))
            ids << row.first();
        return ids;
    }
};

// 19 columns: DTUID at 0 and the install address at 18; row 1 holds the second seeded DTU with
// address "楼2", and every row carries a state icon.
TEST_F(DtuListTest, TheListShowsTheControlsDtusWithTheirColumns)
{
    startWith(2);
    const QAbstractItemModel& model = list();
    EXPECT_EQ(model.columnCount(), 19);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("DTUID"));
    EXPECT_EQ(model.headerData(18, Qt::Horizontal).toString(), QStringLiteral("设备安装地址"));
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), idOf(2));
    EXPECT_EQ(model.data(model.index(1, 18)).toString(), QStringLiteral("楼2"));
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::DecorationRole).value<QIcon>().isNull());
}

// Starts with 18 DTUs, so two entries fill the control to 20 and the third goes past it.
TEST_F(DtuListTest, TheAddDialogRegistersStoresAndListsEachEntryAndStaysOpen)
{
    startWith(18);
    bool wasOpen = false;
    // click("DTU2") does not return while the dialog is open, so the entries are typed from a
    // zero-delay timer that fires inside the dialog's loop; suiButton2 then closes it.
    QTimer::singleShot(0, [&] {
        wasOpen = dialog().isVisible();
        enter(QStringLiteral("NEW00019"), QStringLiteral("111111"));
        enter(QStringLiteral("NEW00020"), QStringLiteral("222222"));
        // The control holds 20 now: the next entry is only stored.
        enter(QStringLiteral("NEW00021"), QStringLiteral("333333"));
        EXPECT_TRUE(dialog().isVisible());
        dialog().findChild<QPushButton*>(QStringLiteral("suiButton2"))->click();
    });
    click("DTU2");
    EXPECT_TRUE(wasOpen);
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_EQ(dialog().windowTitle(), QStringLiteral("新增DTU"));
    // 18 + 2 = 20 registered and listed; NEW00021 is stored in rtuinfo but neither listed nor
    // registered.
    EXPECT_EQ(control().GetDTUCount(), 20);
    EXPECT_EQ(list().rowCount(), 20);
    EXPECT_GE(list().rowOf(QStringLiteral("NEW00020")), 0);
    EXPECT_LT(list().rowOf(QStringLiteral("NEW00021")), 0);
    EXPECT_TRUE(storedIds().contains(QStringLiteral("NEW00021")));
    // A new row keeps only its password; online and addr stay empty.
    EXPECT_EQ(db->rows(QStringLiteral("select password, online, addr from rtuinfo where RTUID = ?"),
                       {QStringLiteral("NEW00019")}),
              (QList<QStringList>{{QStringLiteral("111111"), QString(), QString()}}));
    // The ID field is cleared after each entry, ready for the next.
    EXPECT_TRUE(dialog().findChild<QLineEdit*>(QStringLiteral("Edit1"))->text().isEmpty());
    EXPECT_TRUE(prompts.shown().isEmpty());

    // With 20 registered the menu item does nothing and shows nothing.
    bool opened = false;
    // If the dialog never opens, click returns at once and pump(50) lets the timer run; it then
    // finds the dialog hidden, and reject() changes nothing.
    QTimer::singleShot(0, [&] {
        opened = dialog().isVisible();
        dialog().reject();
    });
    click("DTU2");
    quoritest::pump(50);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(prompts.shown().isEmpty());
}

TEST_F(DtuListTest, TheAddDialogRefusesBadLengthsAndListedIds)
{
    startWith(2);
    struct Case {
        QString id, password, message;
    };
    // SHORT07 has 7 characters and 12345 has 5. Duplicates are checked against the listed IDs, the
    // first row included, whatever the password.
    const Case cases[] = {
        {QStringLiteral("SHORT07"), QStringLiteral("123456"), QStringLiteral("DTUID必须为8位")},
        {QStringLiteral("DTU00009"), QStringLiteral("12345"), QStringLiteral("DTU登录密码必须为6位")},
        {idOf(1), QStringLiteral("123456"), QStringLiteral("DTUID重复！")}, // the first listed one too
        {idOf(2), QStringLiteral("654321"), QStringLiteral("DTUID重复！")},
    };
    for (const Case& c : cases) {
        prompts.clear();
        enter(c.id, c.password);
        // Each bad entry shows exactly one message, and none of them adds the DTU.
        EXPECT_EQ(messages(), QStringList{c.message}) << c.id.toStdString();
    }
    EXPECT_EQ(control().GetDTUCount(), 2);
    EXPECT_EQ(storedIds(), (QStringList{idOf(1), idOf(2)}));
    // Lengths count bytes of the system code page: four Chinese characters
    // make an 8-byte ID.
    prompts.clear();
    // In the system code page each of these characters takes two bytes, so four of them make eight
    // bytes, which passes the length check.
    enter(QStringLiteral("一二三四"), QStringLiteral("123456"));
    EXPECT_TRUE(prompts.shown().isEmpty());
    EXPECT_GE(list().rowOf(QStringLiteral("一二三四")), 0);
}

// DTU00002 gets a second rtuinfo row and a leafinfo node, so the test can show that every row of a
// deleted ID is removed.
TEST_F(DtuListTest, DeleteRemovesTheSelectedDtusFromTableAndControl)
{
    startWith(3);
    db->addRtu(idOf(2), QStringLiteral("123456"), QStringLiteral("second row"));
    db->exec(QStringLiteral("insert into leafinfo (RTUID, LeafName) values (?, ?)"), {idOf(2), QStringLiteral("P")});

    // With nothing selected, Delete only warns, and the list keeps its three rows.
    click("DTU3");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("请先选中要删除的DTU")});
    EXPECT_EQ(list().rowCount(), 3);

    select({idOf(1), idOf(2)});
    click("DTU3");
    EXPECT_EQ(captions(), QStringList{idOf(3)});
    EXPECT_EQ(control().GetDTUCount(), 1);
    EXPECT_EQ(storedIds(), QStringList{idOf(3)}); // both rows of DTU00002 went
    EXPECT_EQ(db->rows(QStringLiteral("select count(*) from leafinfo")).first().first(), QStringLiteral("1"));
}

// Two DTUs are online; a pressure value is written into row 2 as a marker, so a cleared marker
// shows the list was rebuilt.
TEST_F(DtuListTest, CloseAndCloseAllDropTheLinksAndRebuild)
{
    startWith(3);
    auto one = loginDtu("DTU00001");
    auto two = loginDtu("DTU00002");
    ASSERT_TRUE(waitUntil([&] { return list().stateIcon(0) == DtuListModel::Online && list().stateIcon(1) == DtuListModel::Online; }));
    list().setSubItem(2, DtuListModel::Pressure, QStringLiteral("1.5"));

    // Close without a selection only warns: the marker survives, so nothing was rebuilt.
    click("DTU4");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("请先选中要关闭的DTU")});
    EXPECT_EQ(list().subItem(2, DtuListModel::Pressure), QStringLiteral("1.5")); // nothing rebuilt

    select({idOf(1)});
    // Only the selected DTU's link is closed; the other stays connected.
    click("DTU4");
    EXPECT_TRUE(one->waitClosed());
    EXPECT_FALSE(two->closedByPeer);
    EXPECT_EQ(list().subItem(2, DtuListModel::Pressure), QString()); // rebuilt afresh

    prompts.clear();
    // Close all asks nothing. It drops the remaining link, and every DTU stays in the list.
    click("DTU5");
    EXPECT_TRUE(two->waitClosed());
    EXPECT_TRUE(prompts.shown().isEmpty());
    EXPECT_EQ(captions(), (QStringList{idOf(1), idOf(2), idOf(3)}));
}

// Two rtuinfo rows share DTU00001 with different addresses.
TEST_F(DtuListTest, ARebuildGivesTheAddressOfASingleRowAndTheControlTheFirst)
{
    startWith(1);
    db->addRtu(idOf(1), QStringLiteral("123456"), QStringLiteral("其他地址"));
    // After the rebuild the list's address column is empty, while the control takes the first
    // row's address, encoded in the code page.
    main().RebuildDtuList();
    EXPECT_EQ(list().subItem(0, DtuListModel::Address), QString());
    EXPECT_EQ(engine().FindDTU("DTU00001")->AddrText, Cp936::fromUnicode(QStringLiteral("楼1")));
}

// Both rows get nonzero counters, so a reset shows up as "0".
TEST_F(DtuListTest, CounterResetTouchesOnlySelectedRows)
{
    startWith(2);
    for (int r = 0; r < 2; ++r) {
        list().setSubItem(r, DtuListModel::SentCount, QStringLiteral("12"));
        list().setSubItem(r, DtuListModel::ReceivedCount, QStringLiteral("34"));
    }
    // With no selection the reset does nothing and shows no message.
    click("N7");
    EXPECT_TRUE(prompts.shown().isEmpty());
    EXPECT_EQ(list().subItem(0, DtuListModel::SentCount), QStringLiteral("12"));
    select({idOf(2)});
    // Only the selected row 1 goes back to "0"; row 0 keeps its 34 received.
    click("N7");
    EXPECT_EQ(list().subItem(0, DtuListModel::ReceivedCount), QStringLiteral("34"));
    EXPECT_EQ(list().subItem(1, DtuListModel::SentCount), QStringLiteral("0"));
    EXPECT_EQ(list().subItem(1, DtuListModel::ReceivedCount), QStringLiteral("0"));
}

TEST_F(DtuListTest, TheContextMenuSwitchesToSmallIconsOnly)
{
    startWith(2);
    // "N1" on large icons changes nothing. After "N2" switches to small icons, "N1" does not
    // switch back.
    click("N1");
    EXPECT_FALSE(main().ListView1().showsSmallIcons());
    click("N2");
    EXPECT_TRUE(main().ListView1().showsSmallIcons());
    click("N1");
    EXPECT_TRUE(main().ListView1().showsSmallIcons());
    // The selection is shared with the icon view.
    select({idOf(2)});
    // Selecting in the list selects the same row (index 1) in ListView1.
    EXPECT_EQ(main().ListView1().selectedRows(), QList<int>{1});
}

TEST_F(DtuListTest, RemoteDialogsNeedASelectedDtuAndTheTrayItemOpensTheConfiguration)
{
    startWith(1);
    // "N9", "DTU7" and "MenuItem1" each warn when no DTU is selected, in the order clicked.
    click("N9");
    click("DTU7");
    click("MenuItem1");
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("请先选中要配置的DTU"), QStringLiteral("请先选中要升级的DTU"),
                                       QStringLiteral("请先选中要配置的DTU")}));
    // An offline DTU: the control refuses with its own message.
    prompts.clear();
    // Once a DTU is selected the dialog's own check passes, and the control refuses because the
    // DTU is offline.
    select({idOf(1)});
    click("MenuItem1");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("DTU不在线,不能进行远程设置")});
}

TEST_F(DtuListTest, ACommandsDatabaseErrorBecomesTheApplicationsMessage)
{
    startWith(2);
    // With rtuinfo gone, Delete's table step fails. Its database text is shown in a single box.
    db->exec(QStringLiteral("drop table rtuinfo"));
    select({idOf(1)});
    click("DTU3");
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_TRUE(prompts.shown()[0].text.contains(QStringLiteral("rtuinfo"))) << prompts.shown()[0].text.toStdString();
    // Still 2 in the control: the table step fails before the removal from the control.
    EXPECT_EQ(control().GetDTUCount(), 2); // the step that failed came first
}
