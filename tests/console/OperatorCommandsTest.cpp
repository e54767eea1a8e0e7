// The operator commands of the main window: I/O and extension commands on
// the selected rows, the analogue output, the send tool and "GETCRC16",
// with DTUs logged in over loopback through the real control.
#include "ConsoleFixture.h"

#include "console/HexDump.h"
#include "console/SendPayload.h"
#include "console/modbuscrc.h"

#include "engine/protocol/DtuPackets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>

using namespace consoletest;
using quoritest::waitUntil;

// ------------------------------------------------------------------ pure

TEST(ModbusCrcTest, ChecksumsLowByteFirst)
{
    struct Case {
        QByteArray bytes;
        QByteArray crc;
    };
    const Case cases[] = {
        {"123456789", QByteArray::fromHex("374B")}, // the standard's check value 0x4B37
        {"abc", QByteArray::fromHex("4957")},
        {"", QByteArray::fromHex("FFFF")},
        {QByteArray::fromHex("010300000001"), QByteArray::fromHex("840A")}, // a read request of register 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcModbusCrc(c.bytes).toHex(), c.crc.toHex()) << c.bytes.toStdString();
}

TEST(SendPayloadTest, HexPairsAndCodePageText)
{
    struct Case {
        QString text;
        bool hex;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("4142"), true, "AB"},
        {QStringLiteral("414"), true, "A"}, // an odd last character is dropped
        {QStringLiteral("41 42"), true, QByteArray::fromHex("4104")}, // a blank reads as 0, no separators
        {QStringLiteral("ff0a"), true, QByteArray::fromHex("FF0A")},
        {QStringLiteral("4"), true, QByteArray()},
        {QStringLiteral("中a"), false, QByteArray::fromHex("D6D061")}, // two bytes per Chinese character
        {QStringLiteral("a\nb"), false, "a\r\nb"}, // the memo's line break
        {QString(), false, QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendPayload(c.text, c.hex).toHex(), c.bytes.toHex()) << c.text.toStdString();

    EXPECT_EQ(HexTextToInt(u"1A"), 26);
    EXPECT_EQ(HexTextToInt(u"1 "), 16);
    EXPECT_EQ(HexTextToInt(u""), 0);
}

// ------------------------------------------------------ with DTUs online

namespace {

const QString kId1 = QStringLiteral("DTU00001");
const QString kId2 = QStringLiteral("DTU00002");
const QString kId3 = QStringLiteral("DTU00003"); // registered, never online

// EXPIO codes of a DTU whose version text uses the usual numbering.
constexpr char kOutputsCode = 3;
constexpr char kInputsCode = 4;

QByteArray ioPayload(char code, int map, int data)
{
    QByteArray p(1, code);
    p += char(map >> 8);
    p += char(map);
    p += char(data >> 8);
    p += char(data);
    return p;
}

} // namespace

struct OperatorCommandsTest : ConsoleTest {
    std::unique_ptr<quoritest::ScriptedTcpDtu> dtu1, dtu2;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        prepareFolder();
        for (const QString& id : {kId1, kId2, kId3})
            db->addRtu(id, QStringLiteral("123456"));
        start();
        dtu1 = loginOnline("DTU00001");
        dtu2 = loginOnline("DTU00002");
        prompts.clear();
    }

    // Logs a DTU in and takes the login reply and the input request.
    std::unique_ptr<quoritest::ScriptedTcpDtu> loginOnline(const QByteArray& id)
    {
        auto dtu = loginDtu(id);
        EXPECT_TRUE(waitUntil([&] { return dtu->packets.size() >= 2; }));
        dtu->packets.clear();
        EXPECT_TRUE(waitUntil([&] { return list().stateIcon(list().rowOf(QString::fromLatin1(id))) == 1; }));
        return dtu;
    }

    // The remote-frame payloads a DTU has received within a short time.
    QList<QByteArray> remotePayloads(quoritest::ScriptedTcpDtu& dtu, int expected)
    {
        waitUntil([&] { return dtu.packets.size() >= expected; }, 10000);
        quoritest::pump(50);
        QList<QByteArray> payloads;
        for (const QByteArray& packet : dtu.packets) {
            const RemotePacketFields f = ParseRemotePacket(packet);
            EXPECT_EQ(f.type, rtExpansion);
            payloads << f.payload;
        }
        dtu.packets.clear();
        return payloads;
    }

    QPlainTextEdit* memo2() { return main().findChild<QPlainTextEdit*>(QStringLiteral("Memo2")); }
    QComboBox* repeats() { return main().findChild<QComboBox*>(QStringLiteral("ComboBox2")); }
    QCheckBox* box(const char* name) { return main().findChild<QCheckBox*>(QLatin1String(name)); }
    int logSize() { return int(log().size()); }
};

TEST_F(OperatorCommandsTest, OutputAndInputCommandsGoToEverySelectedRow)
{
    struct Case {
        const char* item;
        QByteArray payload;
    };
    const Case cases[] = {
        {"N11", ioPayload(kOutputsCode, 1, 1)},  {"N14", ioPayload(kOutputsCode, 1, 0)},
        {"DO21", ioPayload(kOutputsCode, 2, 2)}, {"DO22", ioPayload(kOutputsCode, 2, 0)},
        {"DO31", ioPayload(kOutputsCode, 4, 4)}, {"DO32", ioPayload(kOutputsCode, 4, 0)},
        {"N15", ioPayload(kOutputsCode, 0, 0)},  {"DI1", ioPayload(kInputsCode, 0, 0)},
        {"N19", QByteArray::fromHex("15")},
    };
    // The offline row is selected too: the control refuses it quietly.
    select({kId1, kId2, kId3});
    for (const Case& c : cases) {
        const int before = logSize();
        click(c.item);
        EXPECT_EQ(remotePayloads(*dtu1, 1), QList<QByteArray>{c.payload}) << c.item;
        EXPECT_EQ(remotePayloads(*dtu2, 1), QList<QByteArray>{c.payload}) << c.item;
        EXPECT_EQ(logSize(), before) << c.item;
    }
    EXPECT_TRUE(prompts.shown().isEmpty());

    // Nothing selected: nothing sent, nothing shown.
    select({});
    for (const Case& c : cases)
        click(c.item);
    quoritest::pump(100);
    EXPECT_TRUE(dtu1->packets.isEmpty());
    EXPECT_TRUE(prompts.shown().isEmpty());
}

TEST_F(OperatorCommandsTest, AnalogueAndLocalQueryCommandsLogOnlineRowsWhileTheTipIsOn)
{
    struct Case {
        const char* item;
        QByteArray payload;
        QString logText;
    };
    const Case cases[] = {
        {"AD2", QByteArray::fromHex("19"), QStringLiteral(" 发送A/D采集命令到")},
        {"N16", QByteArray::fromHex("6001"), QStringLiteral(" 发送打开本地查询命令到")},
        {"N17", QByteArray::fromHex("6000"), QStringLiteral(" 发送关闭本地查询命令到")},
    };
    for (const Case& c : cases) {
        select({});
        click(c.item);
        EXPECT_EQ(messages(), QStringList{QStringLiteral("请选中接收控制的DTU")}) << c.item;
        prompts.clear();

        select({kId1, kId3});
        int before = logSize();
        click(c.item);
        EXPECT_EQ(remotePayloads(*dtu1, 1), QList<QByteArray>{c.payload}) << c.item;
        EXPECT_EQ(log().mid(before), QStringList{kNow + c.logText + kId1}) << c.item;

        click("NDataTip"); // off: no line
        before = logSize();
        click(c.item);
        EXPECT_EQ(remotePayloads(*dtu1, 1), QList<QByteArray>{c.payload}) << c.item;
        EXPECT_EQ(logSize(), before) << c.item;
        click("NDataTip");
    }
    EXPECT_TRUE(dtu2->packets.isEmpty());
}

TEST_F(OperatorCommandsTest, TheAnalogueOutputGoesToTheFixedIdWhateverIsSelected)
{
    control().AddDTU(QStringLiteral("00000000"), QStringLiteral("123456"));
    main().RebuildDtuList();
    auto fixed = loginOnline("00000000");
    select({kId1});

    struct Case {
        QString typed;
        QByteArray frame;
    };
    const Case cases[] = {
        {QStringLiteral("65"), QByteArray::fromHex("1741")},
        {QStringLiteral("256"), QByteArray::fromHex("1700")},
        {QStringLiteral("-1"), QByteArray::fromHex("17FF")},
    };
    for (const Case& c : cases) {
        prompts.queueText(c.typed);
        click("AD3");
        EXPECT_EQ(remotePayloads(*fixed, 1), QList<QByteArray>{c.frame}) << c.typed.toStdString();
    }
    ASSERT_EQ(prompts.shown().size(), 3);
    EXPECT_EQ(prompts.shown()[0].caption, QStringLiteral("DA输出"));
    EXPECT_EQ(prompts.shown()[0].text, QStringLiteral("请输入DA整数值0-256)"));
    EXPECT_EQ(prompts.shown()[0].initialText, QString());

    // Cancelled: nothing; not an integer: the conversion error, nothing sent.
    prompts.clear();
    prompts.queueReject();
    click("AD3");
    prompts.queueText(QStringLiteral("6x"));
    click("AD3");
    quoritest::pump(100);
    EXPECT_TRUE(fixed->packets.isEmpty());
    EXPECT_TRUE(dtu1->packets.isEmpty());
    EXPECT_EQ(messages().mid(2), QStringList{QStringLiteral("'6x' is not a valid integer value")});
}

TEST_F(OperatorCommandsTest, TheSendToolSendsToSelectedOnlineRowsAndCountsBytes)
{
    main().Timer1().stop(); // a tick would mark the rows idle before they are looked at
    select({});
    click("suiButton1");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("请选中接收数据的DTU")});
    prompts.clear();

    // Hex mode: "4142" is the two bytes 41 42, three times to each port.
    click("HEX1");
    EXPECT_EQ(main().findChild<QGroupBox*>(QStringLiteral("GroupBox2"))->title(), QStringLiteral("HEX"));
    memo2()->setPlainText(QStringLiteral("4142"));
    repeats()->setCurrentText(QStringLiteral("3"));
    box("ckcom2")->setChecked(true);
    select({kId1, kId3}); // DTU00003 is offline: skipped, no line
    int before = logSize();
    click("suiButton1");
    EXPECT_EQ(log().mid(before),
              (QStringList{kNow + QStringLiteral(" 发送数据到DTU00001的COM1,数据内容: [HEX:41 42 ]AB[3次]"),
                           kNow + QStringLiteral(" 发送数据到DTU00001的COM2,数据内容: [HEX:41 42 ]AB[3次]")}));
    ASSERT_TRUE(waitUntil([&] { return dtu1->packets.size() >= 6; }));
    quoritest::pump(50);
    QList<QByteArray> expected;
    for (int i = 0; i < 3; ++i)
        expected << QByteArray("ZAB") << QByteArray("[AB");
    EXPECT_EQ(dtu1->packets, expected);
    EXPECT_TRUE(dtu2->packets.isEmpty());
    const int row = list().rowOf(kId1);
    EXPECT_EQ(list().subItem(row, DtuListModel::SentCount), QStringLiteral("12")); // bytes taken, not packets
    EXPECT_EQ(list().image(row), DtuListModel::DataSent);
    EXPECT_EQ(list().subItem(list().rowOf(kId3), DtuListModel::SentCount), QString());

    // Leaving hex mode empties the memo; an empty payload sends nothing.
    click("HEX1");
    EXPECT_EQ(memo2()->toPlainText(), QString());
    EXPECT_EQ(main().findChild<QGroupBox*>(QStringLiteral("GroupBox2"))->title(), QString());
    before = logSize();
    click("suiButton1");
    EXPECT_EQ(logSize(), before);

    // A repeat count that is not an integer: the line, then the error.
    memo2()->setPlainText(QStringLiteral("x"));
    box("ckcom2")->setChecked(false);
    repeats()->setCurrentText(QStringLiteral("two"));
    dtu1->packets.clear();
    click("suiButton1");
    EXPECT_EQ(log().mid(before), QStringList{kNow + QStringLiteral(" 发送数据到DTU00001的COM1,数据内容:x[two次]")});
    EXPECT_EQ(messages(), QStringList{QStringLiteral("'two' is not a valid integer value")});
    quoritest::pump(100);
    EXPECT_TRUE(dtu1->packets.isEmpty());
}

TEST_F(OperatorCommandsTest, ALongPayloadIsCutInTheCom1LineOnly)
{
    click("NDataTip"); // no time, no ID
    box("ckcom2")->setChecked(true);
    const QString text(2000, QLatin1Char('a'));
    memo2()->setPlainText(text);
    select({kId2});
    const int before = logSize();
    click("suiButton1");
    EXPECT_EQ(log().mid(before), (QStringList{QString(1024, QLatin1Char('a')) + QStringLiteral("...[1次]"), text}));
    // The whole payload goes out, in chunks of at most 1080 bytes.
    ASSERT_TRUE(waitUntil([&] { return dtu2->packets.size() >= 4; }));
    EXPECT_EQ(dtu2->packets[0], QByteArray("Z") + QByteArray(1080, 'a'));
    EXPECT_EQ(list().subItem(list().rowOf(kId2), DtuListModel::SentCount), QStringLiteral("4000"));
}

TEST_F(OperatorCommandsTest, ARunGivesWayToTheLoopAndStopsWhenItsRowsAreGone)
{
    memo2()->setPlainText(QStringLiteral("x"));
    repeats()->setCurrentText(QStringLiteral("200"));
    select({kId1, kId2});
    // While the first DTU's sends run, the list is rebuilt: the selection
    // is gone, so the walk sends nothing to the second one.
    bool rebuilt = false;
    QTimer::singleShot(0, &main(), [&] {
        main().RebuildDtuList();
        rebuilt = true;
    });
    click("suiButton1");
    EXPECT_TRUE(rebuilt);
    ASSERT_TRUE(waitUntil([&] { return dtu1->packets.size() >= 200; }));
    quoritest::pump(100);
    EXPECT_EQ(dtu1->packets.size(), 200);
    EXPECT_TRUE(dtu2->packets.isEmpty());
    // The count follows the DTU to its new row.
    EXPECT_EQ(list().subItem(list().rowOf(kId1), DtuListModel::SentCount).toInt(), 199);
}

TEST_F(OperatorCommandsTest, GetCrc16AppendsTheChecksumLowByteFirst)
{
    struct Case {
        bool hex;
        QString text;
        QString after;
    };
    const Case cases[] = {
        {false, QStringLiteral("abc"), QStringLiteral("abc4957")},
        {false, QString(), QStringLiteral("FFFF")},
        {true, QStringLiteral("616263"), QStringLiteral("6162634957")},
    };
    for (const Case& c : cases) {
        if (main().findChild<QAction*>(QStringLiteral("HEX1"))->isChecked() != c.hex)
            click("HEX1");
        memo2()->setPlainText(c.text);
        click("Button1");
        EXPECT_EQ(memo2()->toPlainText(), c.after);
    }
}
