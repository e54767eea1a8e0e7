// The serial tool's parameter page against a device on a pseudo-terminal
// pair: read-all in four requests, writes of each encoder with their
// results, reset and factory defaults, the framed acknowledgements and read
// replies with their faults, and what the port brings outside a wait.
#include "ToolFixture.h"
#include "support/HexText.h"
#include "support/SecretChecks.h"
#include "support/TwoByteAnswers.h"

#include "dialogs/framework/FrameLog.h"

#include <QPlainTextEdit>
#include <tuple>

using namespace quoritest;
using quoritest::TwoByte::Record;
using quoritest::TwoByte::ReadRequest;
using quoritest::TwoByte::WriteRequest;

namespace {

const QString Grid = F + "/ListView1";
const QString Memo = F + "/Memo1";
const QString ReadButton = F + "/btRead";
const QString WriteButton = F + "/btWrite";

const QString ReadDone = QStringLiteral("[参数读取完毕]");
const QString ReadNoReply = QStringLiteral("[参数读取失败，设备无响应！]");
const QString ReadBadHeader = QStringLiteral("[参数读取失败，返回数据包头非法！]");
const QString ReadBadCommand = QStringLiteral("[参数读取失败，返回数据包命令字非法！]");
const QString ReadBadSum = QStringLiteral("[参数读取失败，返回数据包校验错！]");

const QString WriteOk = QStringLiteral("[参数设置成功]");
const QString WriteRefused = QStringLiteral("[参数设置失败]");
const QString WriteNoReply = QStringLiteral("[参数设置失败，设备无响应！]");
const QString WriteInvalid = QStringLiteral("[参数设置失败，输入了非法内容！]");
const QString WriteBadSum = QStringLiteral("[参数设置失败，返回帧校验错误！]");

const QByteArray DefaultSet = ReadRequest({});
const QByteArray Ijkl = H("E000494A4B4C");
const QByteArray SensorIds = ReadRequest({0x0050, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005C, 0xF000});
const QByteArray DebugLevel = ReadRequest({0x0006});

// What a device answers to each: the default set with the DTU's settings,
// the sensor's rows in the third.
const QByteArray DtuRecords = Record(0x0039, QByteArrayLiteral("\xCB\xAE\xCE\xBB")) // "水位" in code page 936
                              + Record(0x0030, "ABC00001") + Record(0x0040, H("08")) + Record(0x0035, H("0A000001"))
                              + Record(0x0044, H("00F0")) + Record(0x004C, H("02ABCD")) + Record(0x004A, H("00"))
                              + Record(0x0049, H("01")) + Record(0x0045, "9600") + Record(0x0047, H("00"))
                              + Record(0x0099, H("01")); // no row
const QByteArray IjklRecords = Record(0x0049, H("02"));
const QByteArray SensorRecords = Record(0x0050, H("FFFF")) + Record(0x0055, H("0BB8")) + Record(0x0056, H("FFFF"))
                                 + Record(0x0057, H("9C40")) + Record(0x0058, H("8000")) + Record(0x0059, "MPa")
                                 + Record(0x005C, H("01")) + Record(0xF000, H("03"));

struct ToolParamsTest : ToolFixture {
    // A device that answers all three reads of the basic read-all.
    void answerReads()
    {
        device.on(DefaultSet, SerialFrame::ReadReply(DtuRecords));
        device.on(Ijkl, SerialFrame::ReadReply(IjklRecords));
        device.on(SensorIds, SerialFrame::ReadReply(SensorRecords));
    }
};

} // namespace

TEST_F(ToolParamsTest, ReadAllAsksInFourRequestsAndFillsTheRows)
{
    answerReads();
    click(ReadButton);

    EXPECT_EQ(device.requests, QList<QByteArray>({DefaultSet, Ijkl, SensorIds}));
    // Each went out as a whole frame, and the frame is what the log shows.
    EXPECT_EQ(device.received, SerialFrame::Frame(0xE000) + SerialFrame::Frame(0xE000, "IJKL")
                                   + SerialFrame::Frame(0xE000, SensorIds.mid(2)));
    EXPECT_EQ(lines(Memo).value(0), RequestLogLine(SerialFrame::Frame(0xE000)));
    EXPECT_EQ(lines(Memo).value(1), ToolReplyLine(SerialFrame::ReadReplyBytes(DtuRecords)));

    const struct {
        const char* caption;
        QString shown;
    } expected[] = {
        {"39", QStringLiteral("水位")},
        {"30", "ABC00001"},
        {"40", "TCP-BVT"},
        {"35", "10.0.0.1"},
        {"44", "240"},
        {"4C", "ABCD"},
        {"4A", ""},
        {"49", QStringLiteral("有心跳包，中心应答")}, // the later record wins
        {"45", "9600"},
        {"47", QStringLiteral("关")},
        {"50", "65535"},
        {"55", "3000"},
        {"56", "-1"},
        {"57", "-25536"},
        {"58", "-32768"},
        {"59", "MPa"},
        {"5C", "1"},
        {"F0", "3"},
        {"31", ""},
    };
    for (const auto& e : expected)
        EXPECT_EQ(valueOf(F, e.caption), e.shown) << e.caption;
    EXPECT_EQ(result(F), ReadDone);
    // Outside the advanced mode the end is not logged.
    EXPECT_EQ(lastLog(F), ToolReplyLine(SerialFrame::ReadReplyBytes(SensorRecords)));
    EXPECT_LT(clock.now(), 4000);
}

TEST_F(ToolParamsTest, TheLongestReadReplyIsLoggedWhole)
{
    // Every text and hex row at its longest (two bytes a character where
    // any character is allowed; the password rows left out, as their bytes
    // are hidden): a frame of over 1 000 bytes, shown whole although a
    // display line shows only the head of what the monitor finds.
    const QByteArray wide = QByteArrayLiteral("\xCB\xAE");
    const QByteArray records = Record(0x0039, wide.repeated(32)) + Record(0x003D, QByteArray(256, '1'))
                               + Record(0x0059, wide.repeated(16)) + Record(0x0030, wide.repeated(8))
                               + Record(0x0041, wide.repeated(128))
                               + Record(0x0042, wide.repeated(16)) + Record(0x0032, wide.repeated(16))
                               + Record(0x0033, wide.repeated(16))
                               + Record(0x0038, QByteArray(256, '2')) + Record(0x004C, H("0F") + QByteArray(15, 'x'))
                               + Record(0x004A, H("0F") + QByteArray(15, 'x'))
                               + Record(0x004B, H("0F") + QByteArray(15, 'x'))
                               + Record(0x004D, H("0F") + QByteArray(15, 'x'));
    const QByteArray reply = SerialFrame::ReadReplyBytes(records);
    ASSERT_GT(reply.size(), 1000);
    device.on(DefaultSet, AnswerTable::Reply(reply));
    click(ReadButton);
    EXPECT_EQ(lines(Memo).value(1), ToolReplyLine(reply));
    // Its records all show; only the sum after them hides.
    EXPECT_EQ(ToolReplyLine(reply), ReplyLogLine(reply, {{reply.size() - 2, 2}}));
}

TEST_F(ToolParamsTest, AFailingRequestIsReportedAndTheNextStillSent)
{
    const QByteArray good = SerialFrame::ReadReplyBytes(IjklRecords);
    QByteArray badSum = good;
    badSum[badSum.size() - 1] = char(badSum.back() + 1);
    struct Case {
        const char* what;
        AnswerTable::Answer second;
        QString failure;
    } cases[] = {
        {"silent", AnswerTable::Silence(), ReadNoReply},
        {"noise before the frame", AnswerTable::Reply(H("00") + good), ReadBadHeader},
        {"another command word", AnswerTable::Reply(SerialFrame::Frame(0xE001, IjklRecords)), ReadBadCommand},
        {"too short for a command word", AnswerTable::Hex("AA550004"), ReadBadCommand},
        {"wrong sum", AnswerTable::Reply(badSum), ReadBadSum},
        {"a byte after the frame", AnswerTable::Reply(good + H("00")), ReadBadSum},
    };
    for (const Case& c : cases) {
        form->FormActivate(); // values emptied
        device.clearRules();
        device.requests.clear();
        device.on(Ijkl, c.second);
        answerReads();
        const qint64 before = clock.now();
        click(ReadButton);
        EXPECT_EQ(device.requests, QList<QByteArray>({DefaultSet, Ijkl, SensorIds})) << c.what;
        EXPECT_EQ(readFailures(F), QStringList({c.failure})) << c.what;
        EXPECT_EQ(result(F), ReadDone) << c.what;
        // The first request's values stay, the third's are filled; the
        // failed one shows nothing.
        EXPECT_EQ(valueOf(F, "30"), "ABC00001") << c.what;
        EXPECT_EQ(valueOf(F, "49"), QStringLiteral("有心跳包，中心不应答")) << c.what;
        EXPECT_EQ(valueOf(F, "57"), "-25536") << c.what;
        const bool silent = c.failure == ReadNoReply;
        EXPECT_EQ(clock.now() - before >= 4000, silent) << c.what;
        clock.pass(1000);
        device.received.clear();
        form->findChild<QPlainTextEdit*>("Memo1")->clear();
    }
}

TEST_F(ToolParamsTest, TheAdvancedModeReadsTheDebugLevelToo)
{
    qputenv("QUORI_ACCESS_WORD", "Quori-7");
    key(Memo, "Ctrl+A");
    type(F + "/MaskEdit3", "Quori-7");
    key(F + "/MaskEdit3", "Enter");
    answerReads();
    device.on(DebugLevel, SerialFrame::ReadReply(Record(0x0006, H("0A"))));
    click(ReadButton);
    EXPECT_EQ(device.requests, QList<QByteArray>({DefaultSet, Ijkl, SensorIds, DebugLevel}));
    EXPECT_EQ(valueOf(F, "06"), "10");
    EXPECT_EQ(result(F), ReadDone);
    EXPECT_EQ(lastLog(F), ReadDone);
}

TEST_F(ToolParamsTest, WritesOfEachEncoderShowTheirResults)
{
    const QByteArray okAck = SerialFrame::Frame(0x00F0);
    struct Case {
        const char* caption;
        QString text;
        QByteArray request; // empty: nothing may be sent
        AnswerTable::Answer answer;
        QString result;
        QString value;  // the row's value afterwards
        QString editor; // the editor's text afterwards
    } cases[] = {
        // Thresholds: signed words.
        {"56", "-1", WriteRequest(0x56, H("FFFF")), SerialFrame::Ack(), WriteOk, "-1", "-1"},
        {"56", "40000", WriteRequest(0x56, H("9C40")), SerialFrame::Ack(), WriteOk, "40000", "40000"},
        {"56", "70000", {}, {}, WriteInvalid, "40000", ""},
        {"55", "-65536", WriteRequest(0x55, H("0000")), SerialFrame::Ack(), WriteOk, "-65536", "-65536"},
        {"55", "-65537", {}, {}, WriteInvalid, "-65536", ""},
        {"57", "-32768", WriteRequest(0x57, H("8000")), SerialFrame::Ack(), WriteOk, "-32768", "-32768"},
        {"50", "65535", WriteRequest(0x50, H("FFFF")), SerialFrame::Ack(), WriteOk, "65535", "65535"},
        // One byte: a number wider than its field is refused, not cut.
        {"5C", "300", {}, {}, WriteInvalid, "", ""},
        {"5C", "255", WriteRequest(0x5C, H("FF")), SerialFrame::Ack(), WriteOk, "255", "255"},
        {"5C", "", {}, {}, WriteInvalid, "255", ""},
        {"F0", "10", WriteRequest(0xF000, H("0A")), SerialFrame::Ack(), WriteOk, "10", "10"},
        // Counted hex blocks.
        {"4C", "ABC", WriteRequest(0x4C, H("01AB")), SerialFrame::Ack(), WriteOk, "ABC", "ABC"},
        {"4A", "", WriteRequest(0x4A, H("00")), SerialFrame::Ack(), WriteOk, "", ""},
        {"4B", "7", WriteRequest(0x4B, H("00")), SerialFrame::Ack(), WriteOk, "7", "7"},
        // Lists.
        {"49", QStringLiteral("有心跳包，中心不应答"), WriteRequest(0x49, H("01")), SerialFrame::Ack(), WriteOk,
         QStringLiteral("有心跳包，中心不应答"), QStringLiteral("有心跳包，中心不应答")},
        {"40", "UDP Master", WriteRequest(0x40, H("04")), SerialFrame::Ack(), WriteOk, "UDP Master", "UDP Master"},
        {"47", QStringLiteral("开"), WriteRequest(0x47, H("01")), SerialFrame::Ack(), WriteOk, QStringLiteral("开"),
         QStringLiteral("开")},
        {"45", "14400", WriteRequest(0x45, "14400"), SerialFrame::Ack(), WriteOk, "14400", "14400"},
        {"46", "9N1", {}, {}, WriteInvalid, "", ""},
        // Texts and addresses.
        {"59", "m", WriteRequest(0x59, "m"), SerialFrame::Ack(), WriteOk, "m", "m"},
        // Not sent as "m?": code page 936 has no code for the character.
        {"59", QStringLiteral("mä"), {}, {}, WriteInvalid, "m", ""},
        {"30", "ABC0001", {}, {}, WriteInvalid, "", ""},
        {"41", "", {}, {}, WriteInvalid, "", ""},
        {"36", "10.0.0.256", {}, {}, WriteInvalid, "", ""},
        {"35", "10.0.0.1", WriteRequest(0x35, H("0A000001")), SerialFrame::Ack(), WriteOk, "10.0.0.1", "10.0.0.1"},
        // The acknowledgement's faults.
        {"59", "kPa", WriteRequest(0x59, "kPa"), SerialFrame::Ack(0x00F1), WriteRefused, "m", "kPa"},
        {"59", "bar", WriteRequest(0x59, "bar"), AnswerTable::Silence(), WriteNoReply, "m", "bar"},
        {"59", "Pa", WriteRequest(0x59, "Pa"), AnswerTable::Reply(H("00FF") + okAck), WriteOk, "Pa", "Pa"},
        {"59", "hPa", WriteRequest(0x59, "hPa"), AnswerTable::Hex("AA55000400F100F6"), WriteBadSum, "Pa", "hPa"},
        {"59", "MPa", WriteRequest(0x59, "MPa"), AnswerTable::Hex("AA55000500F00000F5"), WriteNoReply, "Pa", "MPa"},
        // An acknowledgement of another command word, or bytes without a
        // frame: -3, shown as invalid input.
        {"59", "Kg", WriteRequest(0x59, "Kg"), AnswerTable::Reply(SerialFrame::Frame(0x0059)), WriteInvalid, "Pa", ""},
        {"59", "t", WriteRequest(0x59, "t"), AnswerTable::Hex("00F0"), WriteInvalid, "Pa", ""},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.caption) + " " + c.text.toStdString();
        device.clearRules();
        device.requests.clear();
        device.received.clear();
        if (!c.request.isEmpty())
            device.on(c.request, c.answer);
        editRow(F, c.caption, c.text);
        const qint64 before = clock.now();
        click(WriteButton);
        EXPECT_EQ(device.requests, c.request.isEmpty() ? QList<QByteArray>() : QList<QByteArray>({c.request})) << what;
        if (!c.request.isEmpty()) {
            EXPECT_EQ(device.received, SerialFrame::Frame(quint8(c.request[0]) << 8 | quint8(c.request[1]), c.request.mid(2)))
                << what;
        }
        EXPECT_EQ(result(F), c.result) << what;
        EXPECT_EQ(lastLog(F), c.result) << what;
        EXPECT_EQ(valueOf(F, c.caption), c.value) << what;
        EXPECT_EQ(editorText(F), c.editor) << what;
        EXPECT_TRUE(enabled(F + "/Panel1")) << what;
        if (c.answer.isEmpty() && !c.request.isEmpty()) {
            EXPECT_GE(clock.now() - before, 4000) << what;
            EXPECT_LT(clock.now() - before, 5000) << what;
        }
    }
    // A write's lines: the frame, the acknowledgement, the result.
    device.clearRules();
    device.otherwise(SerialFrame::Ack());
    editRow(F, "59", "m");
    click(WriteButton);
    const QStringList log = lines(Memo);
    EXPECT_EQ(log.mid(log.size() - 3), QStringList({QStringLiteral("下行：AA 55 00 05 00 59 6D 00 CB "),
                                                    QStringLiteral("上行：** ** ** ** ** ** ** ** "), WriteOk}));
}

TEST_F(ToolParamsTest, ResetAndFactoryDefaultsAskFirst)
{
    struct Case {
        const char* menu;
        bool confirm;
        AnswerTable::Answer answer;
        QString result;
    } cases[] = {
        {"N6", true, SerialFrame::Ack(), QStringLiteral("[复位设备成功]")},
        {"N6", true, SerialFrame::Ack(0x00F1), QStringLiteral("[复位设备失败]")},
        {"N6", true, AnswerTable::Silence(), QStringLiteral("[复位设备失败，设备无响应！]")},
        {"N6", true, SerialFrame::Ack(0x00F2), QStringLiteral("[复位设备失败，非法的返回串！]")},
        {"N6", true, AnswerTable::Hex("AA55000400F000F5"), QStringLiteral("[复位设备失败，返回帧校验错误！]")},
        {"N6", false, SerialFrame::Ack(), QStringLiteral("[复位设备失败，返回帧校验错误！]")},
        {"N1", true, SerialFrame::Ack(), QStringLiteral("[参数设置成功]")},
        {"N1", true, SerialFrame::Ack(0x00F1), QStringLiteral("[参数设置失败]")},
        {"N1", true, AnswerTable::Silence(), QStringLiteral("[参数设置失败，设备无响应！]")},
        {"N1", true, AnswerTable::Reply(SerialFrame::Frame(0xE003)), QStringLiteral("[复位设备失败，非法的返回串！]")},
        {"N1", true, AnswerTable::Hex("AA55000400F100F4"), WriteBadSum},
        {"N1", false, SerialFrame::Ack(), WriteBadSum},
    };
    for (const Case& c : cases) {
        const bool reset = std::string(c.menu) == "N6";
        const std::string what = std::string(c.menu) + " " + c.result.toStdString();
        device.clearRules();
        device.requests.clear();
        device.received.clear();
        device.otherwise(c.answer);
        prompts.clear();
        if (c.confirm)
            prompts.queueAccept();
        else
            prompts.queueReject();
        const qsizetype logBefore = lines(Memo).size();
        click(F + "/" + c.menu);
        ASSERT_EQ(prompts.shown().size(), 1) << what;
        EXPECT_EQ(prompts.shown()[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(prompts.shown()[0].text, reset ? QStringLiteral("真的要复位设备吗？") : QStringLiteral("真的要恢复出厂默认设置吗？"));
        const QByteArray request = reset ? H("E006") : H("E003");
        EXPECT_EQ(device.requests, c.confirm ? QList<QByteArray>({request}) : QList<QByteArray>()) << what;
        if (c.confirm) {
            EXPECT_EQ(device.received, reset ? H("AA550004E00600EA") : H("AA550004E00300E7")) << what;
        }
        EXPECT_EQ(result(F), c.result) << what;
        EXPECT_EQ(lastLog(F), c.result) << what;
        if (!c.confirm) {
            EXPECT_EQ(lines(Memo).size(), logBefore + 1) << what;
        }
    }
}

TEST_F(ToolParamsTest, TheMonitorShowsWhatComesOutsideAWait)
{
    // An acknowledgement that comes after its wait gave up is the monitor's:
    // shown as received data, and not the next write's answer.
    check(F + "/CheckBox2", true); // received data in hex too
    const QByteArray lateAck = SerialFrame::Frame(0x00F0);
    device.on(WriteRequest(0x59, "m"), AnswerTable::Late(4500, lateAck));
    editRow(F, "59", "m");
    click(WriteButton);
    EXPECT_EQ(result(F), WriteNoReply);
    clock.pass(1000);
    ASSERT_TRUE(waitUntil([&] { return lastLog(F) == ToolHiddenLine(lateAck); }));
    const QStringList shown = lines(F + "/Memo2");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral(" 收到数据：{** ** ** ** ** ** ** ** }********")))
        << shown[0].toStdString();
    EXPECT_TRUE(waitUntil([&] { return lines(F + "/StatusBar2").value(0) == QStringLiteral("收：8字节，发:0字节"); }));

    device.clearRules();
    device.on(WriteRequest(0x59, "t"), AnswerTable::Silence());
    editRow(F, "59", "t");
    click(WriteButton);
    EXPECT_EQ(result(F), WriteNoReply);

    // Bytes the device sends by itself, no frame: the data display shows
    // them, the frame log hides them.
    device.send("OK");
    ASSERT_TRUE(waitUntil([&] { return lines(F + "/Memo2").size() == 2; }));
    EXPECT_TRUE(lines(F + "/Memo2")[1].endsWith(QStringLiteral(" 收到数据：{4F 4B }OK"))) << lines(F + "/Memo2")[1].toStdString();
    EXPECT_EQ(lastLog(F), ToolHiddenLine("OK"));
}

TEST_F(ToolParamsTest, OneRequestAtATime)
{
    device.on(DefaultSet, AnswerTable::Late(1000, SerialFrame::ReadReplyBytes(DtuRecords)));
    answerReads();
    AtTime meanwhile(clock, clock.now() + 500, [&] {
        click(ReadButton);
        prompts.queueAccept();
        click(F + "/N6");
        click(F + "/N1");
        click(WriteButton);
        // The monitor stays stopped: nothing takes the coming reply.
        pump(300);
    });
    click(ReadButton);
    ASSERT_TRUE(meanwhile.done);
    EXPECT_TRUE(prompts.shown().isEmpty());
    EXPECT_EQ(device.requests, QList<QByteArray>({DefaultSet, Ijkl, SensorIds}));
    EXPECT_EQ(valueOf(F, "30"), "ABC00001");
    EXPECT_EQ(result(F), ReadDone);
}

TEST_F(ToolParamsTest, PasswordsAreWrittenAndReadButNeverShownInTheClear)
{
    const QByteArray login = "k7Qw2Z";
    const QByteArray apn = "apn-Secret";
    const auto stars = [](qsizetype n) { return QStringLiteral("** ").repeated(n); };
    const auto hex = [](const QByteArray& bytes) { return FrameLogLine(QString(), bytes); };

    // Written through a masked editor; the frame carries the text as it is,
    // its log line shows head, length, command and sum only.
    device.otherwise(SerialFrame::Ack());
    for (const auto& [caption, id, text] : {std::tuple{"31", 0x0031, login}, std::tuple{"34", 0x0034, apn}}) {
        editRow(F, caption, QString::fromLatin1(text));
        EXPECT_EQ(editorText(F), QString(text.size(), QLatin1Char('*'))) << caption;
        click(WriteButton);
        EXPECT_EQ(result(F), WriteOk) << caption;
        EXPECT_EQ(device.requests.last(), WriteRequest(id, text)) << caption;
        const QByteArray frame = SerialFrame::Frame(id, text);
        EXPECT_TRUE(device.received.endsWith(frame)) << caption;
        EXPECT_TRUE(lines(Memo).contains(QStringLiteral("下行：") + hex(frame.first(6)) + stars(text.size())
                                         + hex(frame.last(2))))
            << caption;
        EXPECT_EQ(valueOf(F, caption), "******") << caption;
    }
    // Chosen again, the editor starts empty: the mask is no value.
    editRow(F, "30", "ABC00001");
    select(Grid, rowOf(F, "31"));
    EXPECT_EQ(editorText(F), "");

    // Read: the cells show the mask, the reply line hides the two values.
    const QByteArray records = Record(0x0031, login) + Record(0x0034, apn) + Record(0x0030, "ABC00001");
    const QByteArray reply = SerialFrame::ReadReplyBytes(records);
    const QString hidden = hex(reply.first(6)) + stars(Record(0x0031, login).size())
                           + stars(Record(0x0034, apn).size()) + hex(Record(0x0030, "ABC00001")) + stars(2);
    device.clearRules();
    device.on(DefaultSet, SerialFrame::ReadReply(records), 1);
    device.otherwise(SerialFrame::ReadReply({}));
    form->FormActivate(); // values emptied
    click(ReadButton);
    EXPECT_EQ(result(F), ReadDone);
    EXPECT_EQ(valueOf(F, "31"), "******");
    EXPECT_EQ(valueOf(F, "34"), "******");
    EXPECT_EQ(valueOf(F, "30"), "ABC00001");
    EXPECT_TRUE(lines(Memo).contains(QStringLiteral("上行：") + hidden));

    // The same reply after its wait gave up: the monitor's log line and the
    // received data (in hex and as text) hide the values too.
    check(F + "/CheckBox2", true);
    device.clearRules();
    device.on(DefaultSet, AnswerTable::Late(6000, reply), 1);
    device.otherwise(SerialFrame::ReadReply({}));
    click(ReadButton);
    EXPECT_EQ(result(F), ReadDone);
    clock.pass(2500);
    ASSERT_TRUE(waitUntil([&] { return lastLog(F) == QStringLiteral("上行：") + hidden; }));
    const QString received = lines(F + "/Memo2").value(0);
    EXPECT_TRUE(received.contains(QStringLiteral(" 收到数据：{") + hidden + QStringLiteral("}"))) << received.toStdString();
    EXPECT_TRUE(received.contains(QStringLiteral("******")));

    const QStringList answers = DriverAnswers(F);
    ASSERT_FALSE(answers.isEmpty());
    EXPECT_EQ(Revealing(answers, QString::fromLatin1(login)), QString());
    EXPECT_EQ(Revealing(answers, QString::fromLatin1(apn)), QString());
}

TEST_F(ToolParamsTest, AReplyTheLineCutInsideAPasswordHidesItInBothPieces)
{
    // The monitor reads whatever the line holds at each tick: an unasked
    // read reply cut inside the APN password, in its record head or in its
    // value, shows the password in neither piece, in the frame log or the
    // received data.
    check(F + "/CheckBox2", true);
    const QByteArray apn = "apn-Secret";
    const QByteArray reply = SerialFrame::ReadReplyBytes(Record(0x0034, apn) + Record(0x0030, "ABC00001"));
    const qsizetype valueAt = reply.indexOf(apn);
    for (const qsizetype cut : {valueAt - 1, valueAt + 3}) {
        SCOPED_TRACE(cut);
        // One frame log line per piece.
        const qsizetype logged = lines(Memo).size();
        device.send(reply.first(cut));
        ASSERT_TRUE(waitUntil([&] { return lines(Memo).size() == logged + 1; }));
        device.send(reply.sliced(cut));
        ASSERT_TRUE(waitUntil([&] { return lines(Memo).size() == logged + 2; }));
        EXPECT_TRUE(lines(Memo).last().contains(QStringLiteral("** ** ** ** ** ** ** "))) << lines(Memo).last().toStdString();
        const QStringList answers = DriverAnswers(F);
        EXPECT_EQ(Revealing(answers, QStringLiteral("Secret")), QString());
        EXPECT_EQ(Revealing(answers, QStringLiteral("n-Se")), QString());
    }
}

TEST_F(ToolParamsTest, TheRestOfACutPasswordIsHiddenWhicheverReaderTakesIt)
{
    // The monitor shows a reply cut inside the APN password; the operator
    // then writes another row, and the rest of the reply comes before the
    // write's acknowledgement, collected by the write's wait: the line is
    // one source whatever reads it.
    check(F + "/CheckBox2", true);
    const QByteArray apn = "apn-Secret";
    const QByteArray reply = SerialFrame::ReadReplyBytes(Record(0x0034, apn) + Record(0x0030, "ABC00001"));
    const qsizetype cut = reply.indexOf(apn) + 4;
    device.send(reply.first(cut));
    ASSERT_TRUE(waitUntil([&] { return lastLog(F).startsWith(QStringLiteral("上行：AA 55")); }));
    device.clearRules();
    device.on(WriteRequest(0x30, "ABC00002"), {{100, reply.sliced(cut)}, {200, SerialFrame::Frame(0x00F0)}});
    editRow(F, "30", "ABC00002");
    click(WriteButton);
    EXPECT_EQ(result(F), WriteOk);
    const QString rest = QStringLiteral("上行：") + QStringLiteral("** ").repeated(apn.size() - 4);
    bool restHidden = false;
    for (const QString& line : lines(Memo))
        restHidden = restHidden || line.startsWith(rest);
    EXPECT_TRUE(restHidden) << lines(Memo).join('\n').toStdString();
    const QStringList answers = DriverAnswers(F);
    EXPECT_EQ(Revealing(answers, QStringLiteral("Secret")), QString());
    EXPECT_EQ(Revealing(answers, QStringLiteral("cret")), QString());
}

TEST_F(ToolParamsTest, APasswordCutAtEveryByteOfAFrameShowsNowhere)
{
    // The default set's reply frame, cut at each of its bytes: the rest
    // comes at once (the wait joins the pieces into one line, walked as one
    // frame), or after the wait gave up with the read's next replies
    // before it, or never (the device restarted); or a stray AA comes
    // right before the frame, whose head a scan must still find.
    enum Between { Nothing, NextFrames, Never, StrayAA };
    const QByteArray password = "S3cr3t";
    const QByteArray frame = SerialFrame::ReadReplyBytes(Record(0x0030, "ABC00001") + Record(0x0031, password));
    check(F + "/CheckBox2", true); // received data in hex too
    for (const Between mode : {Nothing, NextFrames, Never, StrayAA}) {
        const QByteArray bytes = mode == StrayAA ? H("AA") + frame : frame;
        for (qsizetype cut = 1; cut < bytes.size(); ++cut) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " cut at " + std::to_string(cut));
            AnswerTable::Answer answer = {{0, bytes.first(cut)}};
            if (mode == Nothing || mode == StrayAA)
                answer.append({100, bytes.sliced(cut)});
            else if (mode == NextFrames)
                answer.append({4500, bytes.sliced(cut)});
            device.clearRules();
            device.on(DefaultSet, answer, 1);
            device.otherwise(SerialFrame::ReadReply(Record(0x0030, "ABC00002")));
            const qsizetype logged = lines(Memo).size();
            const qsizetype shown = lines(F + "/Memo2").size();
            click(ReadButton);
            if (mode == NextFrames) {
                clock.pass(2000);
                click(ReadButton);
            }
            const QStringList log = lines(Memo).mid(logged);
            if (mode == Nothing || mode == StrayAA) {
                EXPECT_TRUE(log.contains(ToolReplyLine(bytes))) << log.join('\n').toStdString();
                EXPECT_TRUE(ToolReplyLine(bytes).contains(QStringLiteral("41 42 43 30 30 30 30 31")));
            }
            const QStringList seen = log + lines(F + "/Memo2").mid(shown);
            EXPECT_EQ(Revealing(seen, QString::fromLatin1(password)), QString());
            EXPECT_EQ(Revealing(seen, QStringLiteral("cr3t")), QString());
            EXPECT_EQ(Revealing(seen, QStringLiteral("3cr3")), QString());
        }
    }
    EXPECT_EQ(Revealing(DriverAnswers(F), QString::fromLatin1(password)), QString());
}
