// The transparent test page: typed data sent raw as often as chosen, the
// hex mode, what the device sends back shown as received data, and the
// byte counters.
#include "ToolFixture.h"
#include "support/TwoByteAnswers.h"

#include "dialogs/framework/FrameLog.h"

#include <QPlainTextEdit>

using namespace quoritest;

namespace {

const QString Input = F + "/Memo3";
const QString Shown = F + "/Memo2";
const QString Send = F + "/suiButton11";

} // namespace

struct TransparentTest : ToolFixture {
    QString counters() { return lines(F + "/StatusBar2").value(0); }
    // The counters as the monitor's next tick shows them.
    bool countersShow(const QString& text)
    {
        return waitUntil([&] { return counters() == text; }, 10000);
    }
};

TEST_F(TransparentTest, SendsTheInputAsOftenAsChosenAndCountsIt)
{
    setText(Input, "AB");
    choose(F + "/ComboBox2", "10");
    click(Send);
    EXPECT_TRUE(waitUntil([&] { return device.raw.size() == 20; }));
    EXPECT_EQ(device.raw, QByteArray("AB").repeated(10));
    EXPECT_TRUE(device.requests.isEmpty());
    EXPECT_EQ(form->SentCount(), 20u);
    EXPECT_EQ(lines(F + "/Memo1"), QStringList(10, RequestLogLine("AB")));
    const QStringList shown = lines(Shown);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral(" 发送数据：AB[10次]"))) << shown[0].toStdString();
    EXPECT_EQ(get(Input).toArray().size(), 0);
    EXPECT_TRUE(countersShow(QStringLiteral("收：0字节，发:20字节")));

    // Nothing to send sends nothing.
    click(Send);
    pump(150);
    EXPECT_EQ(device.raw.size(), 20);
    EXPECT_EQ(lines(Shown).size(), 1);

    // Text travels in code page 936.
    setText(Input, QStringLiteral("水"));
    choose(F + "/ComboBox2", "1");
    click(Send);
    EXPECT_TRUE(waitUntil([&] { return device.raw.endsWith("\xCB\xAE"); }));
    EXPECT_TRUE(lines(Shown).last().endsWith(QStringLiteral(" 发送数据：水[1次]")));

    // A character code page 936 has no code for: nothing goes (not "d?"),
    // and the input stays.
    setText(Input, QStringLiteral("dä"));
    click(Send);
    EXPECT_EQ(get(Input).toArray(), QJsonArray({QStringLiteral("dä")}));
    setText(Input, "z");
    click(Send);
    EXPECT_TRUE(waitUntil([&] { return device.raw.endsWith("z"); }));
    EXPECT_TRUE(device.raw.endsWith("\xCB\xAEz"));

    click(F + "/suiButton13");
    EXPECT_EQ(form->SentCount(), 0u);
    EXPECT_TRUE(countersShow(QStringLiteral("收：0字节，发:0字节")));
}

TEST_F(TransparentTest, HexModeTakesHexPairsOnly)
{
    EXPECT_EQ(get(F + "/InputGroup").toString(), QStringLiteral("文字输入窗口"));
    check(F + "/CheckBox2", true);
    EXPECT_EQ(get(F + "/InputGroup").toString(), QStringLiteral("文字输入窗口[HEX模式]"));
    type(Input, "41 4g2\r0");
    EXPECT_EQ(get(Input).toArray(), QJsonArray({"41420"}));
    key(Input, "Backspace");
    type(Input, "0ab");
    // An odd last character is dropped.
    EXPECT_EQ(get(Input).toArray(), QJsonArray({"41420ab"}));
    click(Send);
    EXPECT_TRUE(waitUntil([&] { return device.raw.size() == 3; }));
    EXPECT_EQ(device.raw, QByteArray::fromHex("41420A"));
    // The data as text: its line feed breaks the line.
    const QStringList shown = lines(Shown);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral(" 发送数据：{41 42 0A }AB"))) << shown[0].toStdString();
    EXPECT_EQ(shown[1], QStringLiteral("[1次]"));
    EXPECT_EQ(form->SentCount(), 3u);

    check(F + "/CheckBox2", false);
    EXPECT_EQ(get(F + "/InputGroup").toString(), QStringLiteral("文字输入窗口(文本模式)"));
    type(Input, "xyz");
    EXPECT_EQ(get(Input).toArray(), QJsonArray({"xyz"}));
}

TEST_F(TransparentTest, WhatComesBackIsShownAndCounted)
{
    device.echo = true;
    setText(Input, "hello");
    click(Send);
    ASSERT_TRUE(waitUntil([&] { return lines(Shown).size() == 2; }));
    // What came is no configuration frame: the data display shows it; the
    // frame log, where no walk placed its bytes, hides them.
    EXPECT_TRUE(lines(Shown)[1].endsWith(QStringLiteral(" 收到数据：hello"))) << lines(Shown)[1].toStdString();
    EXPECT_EQ(lines(F + "/Memo1"), QStringList({RequestLogLine("hello"), ToolHiddenLine("hello")}));
    EXPECT_TRUE(countersShow(QStringLiteral("收：5字节，发:5字节")));

    // The hex part shows them too, a zero byte as 01 in the text.
    device.echo = false;
    check(F + "/CheckBox2", true);
    device.send(QByteArray("A\0B", 3));
    ASSERT_TRUE(waitUntil([&] { return lines(Shown).size() == 3; }));
    EXPECT_TRUE(lines(Shown)[2].contains(QStringLiteral(" 收到数据：{41 00 42 }A"))) << lines(Shown)[2].toStdString();
    EXPECT_TRUE(countersShow(QStringLiteral("收：8字节，发:5字节")));
    click(F + "/suiButton13");
    EXPECT_TRUE(countersShow(QStringLiteral("收：0字节，发:0字节")));
}

TEST_F(TransparentTest, AClosedPortSendsNothing)
{
    setText(F + "/Edit1", "/nonexistent/tty");
    click(F + "/Button3");
    setText(Input, "AB");
    click(Send);
    EXPECT_EQ(messages(), QStringList({QStringLiteral("Device not opened.")}));
    EXPECT_EQ(form->SentCount(), 0u);
    EXPECT_TRUE(lines(F + "/Memo1").isEmpty());
    EXPECT_TRUE(lines(Shown).isEmpty());
    EXPECT_EQ(get(Input).toArray(), QJsonArray({"AB"}));
}

TEST_F(TransparentTest, AFrameCutBetweenTwoLooksHidesItsRestUntilASend)
{
    // A read reply with the login password (0x0031), cut within the
    // password; whoever read its first piece (the monitor, or the wait of
    // a read), the monitor hides its rest and shows the text after it.
    const QByteArray reply = SerialFrame::ReadReplyBytes(TwoByte::Record(0x0031, "pw!") + TwoByte::Record(0x0030, "A"));
    const QByteArray first = reply.left(11);
    const QByteArray rest = reply.mid(11);
    const QString restShown = QString(rest.size(), QLatin1Char('*'));
    struct Case {
        const char* what;
        bool byAWait;
    } cases[] = {{"monitor", false}, {"wait, then monitor", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->Memo2->clear();
        quint32 before = form->ReceivedCount();
        if (c.byAWait) {
            // The read's own waits take every piece of its replies; its
            // last request's answer is the cut frame.
            device.otherwise(AnswerTable::Reply(first));
            click(F + "/btRead");
            ASSERT_EQ(form->ReceivedCount(), before);
        } else {
            device.send(first);
            ASSERT_TRUE(waitUntil([&] { return form->ReceivedCount() == before + first.size(); }));
            before += first.size();
        }
        device.send(rest + "tail");
        ASSERT_TRUE(waitUntil([&] { return form->ReceivedCount() == before + rest.size() + 4; }));
        EXPECT_TRUE(lines(Shown).last().endsWith(QStringLiteral(" 收到数据：") + restShown + "tail"))
            << lines(Shown).last().toStdString();
        for (const QString& line : lines(Shown) + lines(F + "/Memo1"))
            EXPECT_FALSE(line.contains("pw") || line.contains("70 77")) << line.toStdString();
    }

    // A send forgets what a cut frame still owed: the answer shows.
    device.send(reply.left(8));
    const quint32 before = form->ReceivedCount() + 8;
    ASSERT_TRUE(waitUntil([&] { return form->ReceivedCount() == before; }));
    setText(Input, "go");
    click(Send);
    device.send("answer");
    ASSERT_TRUE(waitUntil([&] { return form->ReceivedCount() == before + 6; }));
    EXPECT_TRUE(lines(Shown).last().endsWith(QStringLiteral(" 收到数据：answer"))) << lines(Shown).last().toStdString();
}
