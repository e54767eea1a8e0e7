// The password rows of every configuration dialog against a configuration
// device over loopback: written through a masked editor and read back,
// sent as they are, and never shown in the clear, neither in the value
// cell, the editor, the frame log (request, reply, a reply that came
// unasked or late) nor anything else the window driver reads.
#include "DialogFixture.h"
#include "support/HexText.h"
#include "support/ReplyLines.h"
#include "support/QtPrinters.h"
#include "support/SecretChecks.h"

#include "dialogs/framework/FrameLog.h"
#include "platform/codec/Cp936.h"

#include <memory>
#include <optional>
#include <utility>

using namespace quoritest;

namespace {

QByteArray Bytes(int value, int width)
{
    QByteArray out;
    for (int i = width - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

struct SecretRow {
    const char* caption;
    int id;
    QString text;
    bool confirmed = false; // the eDTU's pair of password fields
};

struct Family {
    const char* form;
    ConfigDialogClass dialogClass;
    const char* dtu;
    bool monitor; // a reply monitor takes what comes outside a wait
    const char* version;
    const char* writeButton;
    const char* readButton;
    int idWidth; // 1: the one-byte protocol, 2: the two-byte one
    QList<SecretRow> secrets;
    // A row shown in the clear, read in the same reply.
    const char* plainCaption;
    int plainId;
    QByteArray plainValue;

    QByteArray ack() const { return idWidth == 1 ? H("F0") : H("00F0"); }
    QByteArray readHead() const { return idWidth == 1 ? H("A0") : H("E000"); }
    QByteArray recordHead(int id, qsizetype valueSize) const
    {
        return Bytes(int(valueSize) + idWidth, 2) + Bytes(id, idWidth);
    }
};

const Family kFamilies[] = {
    {"TfrmRemoteCfg", ConfigDialogClass::TfrmRemoteCfg, "SEC00001", false, "BVT300 AE V2", "suiButton2", "suiButton14", 1,
     {{"40", 0x40, "k7Qw2Z"}, {"33", 0x33, "apn-Secret"}}, "3E", 0x3E, "ABC00001"},
    {"Tfrmremotecfg32", ConfigDialogClass::Tfrmremotecfg32, "SEC00002", false, "BVK7 ARM32 V3.1", "suiButton2", "suiButton14", 2,
     {{"0031", 0x0031, "k7Qw2Z"}, {"0034", 0x0034, "apn-Secret"}}, "0030", 0x0030, "ABC00001"},
    {"TfrmBVWBCfg", ConfigDialogClass::TfrmBVWBCfg, "SEC00003", true, "BVWB-100 V1.2", "btWrite", "btRead", 2,
     {{"0031", 0x0031, "k7Qw2Z"}, {"0034", 0x0034, "ppp-Secret"}}, "0030", 0x0030, "ABC00001"},
    {"TfrmRemoteCfgE", ConfigDialogClass::TfrmRemoteCfgE, "SEC00004", false, "DUZ-E V2.1", "btWrite", "btRead", 1,
     {{"3F", 0x3F, "k7Qw2Z"}, {"39", 0x39, QStringLiteral("拨号-Secret"), true}}, "3C", 0x3C, "EDT00001"},
    {"TfrmRemoteCfgRM", ConfigDialogClass::TfrmRemoteCfgRM, "SEC00005", true, "RM5200 V2.1", "btWrite", "btRead", 2,
     {{"31", 0x0031, "k7Qw2Z"}, {"34", 0x0034, "apn-Secret"}}, "30", 0x0030, "ABC00001"},
};

// "**" for each of `n` bytes, as a frame log line hides them.
QString Stars(qsizetype n)
{
    return QStringLiteral("** ").repeated(n);
}

struct SecretRowsTest : DialogFixture {};

} // namespace

TEST_F(SecretRowsTest, PasswordsAreWrittenAndReadButNeverShownInTheClear)
{
    for (const Family& family : kFamilies) {
        SCOPED_TRACE(family.form);
        const QString F = QString::fromLatin1(family.form);
        const QString Edit = F + "/GEdit";
        const QString Memo = F + "/Memo1";
        ConfigDevice& device = online(family.dtu, family.version);
        ASSERT_NE(open(family.dtu, family.dialogClass), nullptr);

        // Written: the editor shows stars, the request carries the text as it
        // is, the log line and the cell do not.
        device.clearRules();
        device.otherwise(ConfigDevice::Reply(family.ack()));
        for (const SecretRow& secret : family.secrets) {
            SCOPED_TRACE(secret.caption);
            const QByteArray value = Cp936::fromUnicode(secret.text);
            const QByteArray command = Bytes(secret.id, family.idWidth);
            select(F + "/ListView1", rowOf(F, secret.caption));
            setText(Edit, secret.text);
            if (secret.confirmed)
                setText(F + "/Edit7", secret.text);
            EXPECT_EQ(get(Edit).toString(), QString(secret.text.size(), QLatin1Char('*')));
            click(F + "/" + family.writeButton);
            EXPECT_EQ(result(F), QStringLiteral("[参数设置成功]"));
            EXPECT_EQ(device.requests.last(), command + value);
            EXPECT_EQ(valueOf(F, secret.caption), "******");
            EXPECT_TRUE(lines(Memo).contains(RequestLogLine(command) + Stars(value.size())));
            // Chosen again, the editor starts empty: the mask is no value.
            select(F + "/ListView1", rowOf(F, family.plainCaption));
            select(F + "/ListView1", rowOf(F, secret.caption));
            EXPECT_EQ(get(Edit).toString(), "");
        }

        // Read: the cells show the mask, the reply line hides the values and
        // shows everything else.
        QByteArray reply = family.readHead();
        QString replyLine = ReplyLogLine(family.readHead());
        for (const SecretRow& secret : family.secrets) {
            const QByteArray value = Cp936::fromUnicode(secret.text);
            reply += family.recordHead(secret.id, value.size()) + value;
            // A secret's record shows none of its bytes.
            replyLine += Stars(family.recordHead(secret.id, value.size()).size() + value.size());
        }
        reply += family.recordHead(family.plainId, family.plainValue.size()) + family.plainValue;
        replyLine += FrameLogLine({}, family.recordHead(family.plainId, family.plainValue.size()) + family.plainValue);
        device.clearRules();
        device.otherwise(ConfigDevice::Reply(reply));
        open(family.dtu, family.dialogClass); // the cells start empty
        click(F + "/" + family.readButton);
        EXPECT_EQ(result(F), QStringLiteral("[参数读取完毕]"));
        for (const SecretRow& secret : family.secrets)
            EXPECT_EQ(valueOf(F, secret.caption), "******") << secret.caption;
        EXPECT_EQ(valueOf(F, family.plainCaption), QString::fromLatin1(family.plainValue));
        EXPECT_TRUE(lines(Memo).contains(replyLine)) << replyLine.toStdString();

        // The same reply unasked: taken by the reply monitor, or stored and
        // logged as late before the next request.
        const qsizetype logged = lines(Memo).size();
        device.send(reply);
        if (family.monitor) {
            ASSERT_TRUE(waitUntil([&] { return lines(Memo).size() > logged; }));
            EXPECT_EQ(lastLog(F), replyLine);
        } else {
            ASSERT_TRUE(waitUntil([&] {
                std::lock_guard<std::recursive_mutex> guard(engine().Lock);
                return engine().FindDTU(family.dtu)->Extras().ConfigReply == reply;
            }));
            click(F + "/" + family.readButton);
            EXPECT_TRUE(lines(Memo).contains(replyLine + QStringLiteral("(迟到的应答，已丢弃)")));
        }

        const QStringList answers = DriverAnswers(F);
        ASSERT_FALSE(answers.isEmpty());
        for (const SecretRow& secret : family.secrets)
            EXPECT_EQ(Revealing(answers, secret.text), QString()) << secret.caption;
    }
}

TEST_F(SecretRowsTest, AnAnswerThatCameLateAndJoinedAReadReplyGivesNoPasswordAway)
{
    // A write's acknowledgement comes half a second after its 32 s wait,
    // while the read that follows waits; the read reply comes 100 ms later
    // and both are collected as one reply.
    for (const Family& family : kFamilies) {
        SCOPED_TRACE(family.form);
        const QString F = QString::fromLatin1(family.form);
        ConfigDevice& device = online(family.dtu, family.version);
        ASSERT_NE(open(family.dtu, family.dialogClass), nullptr);
        const SecretRow& secret = family.secrets.first();
        const QByteArray value = Cp936::fromUnicode(secret.text);
        const QByteArray reply =
            family.readHead() + family.recordHead(secret.id, value.size()) + value;
        const QByteArray write = Bytes(family.plainId, family.idWidth) + family.plainValue;
        device.clearRules();
        device.on(write, ConfigDevice::Late(32500, family.ack()));
        device.otherwise(ConfigDevice::Late(600, reply));

        select(F + "/ListView1", rowOf(F, family.plainCaption));
        setText(F + "/GEdit", QString::fromLatin1(family.plainValue));
        click(F + "/" + family.writeButton);
        ASSERT_EQ(result(F), QStringLiteral("[参数设置失败，设备无响应！]"));
        click(F + "/" + family.readButton);

        // Beginning with no read reply's head, the joined reply shows nothing.
        const QString joined = HiddenReplyLine(family.ack() + family.readHead());
        bool seen = false;
        for (const QString& line : lines(F + "/Memo1"))
            seen = seen || line.startsWith(joined);
        EXPECT_TRUE(seen) << "the answers were not joined";
        EXPECT_EQ(Revealing(DriverAnswers(F), secret.text), QString());
    }
}

TEST_F(SecretRowsTest, AReadReplyCutInsideAPasswordHidesBothPieces)
{
    // The device pauses inside the reply, in the password's record head or
    // in its value: the wait gives up after the first piece, and the rest
    // comes a second later, taken by the reply monitor or logged as late
    // before the next request.
    for (const Family& family : kFamilies) {
        SCOPED_TRACE(family.form);
        const QString F = QString::fromLatin1(family.form);
        const QString Memo = F + "/Memo1";
        ConfigDevice& device = online(family.dtu, family.version);
        ASSERT_NE(open(family.dtu, family.dialogClass), nullptr);
        const SecretRow& secret = family.secrets.last();
        const QByteArray value = Cp936::fromUnicode(secret.text);
        const QByteArray head = family.readHead() + family.recordHead(secret.id, value.size());
        const QByteArray reply = head + value;
        for (const qsizetype cut : {head.size() - 1, head.size() + 3}) {
            SCOPED_TRACE(cut);
            const QByteArray rest = reply.sliced(cut);
            device.clearRules();
            device.responder = [answered = std::make_shared<bool>(false), first = reply.first(cut),
                                rest](int, const QByteArray&) -> std::optional<AnswerTable::Answer> {
                if (std::exchange(*answered, true))
                    return std::nullopt;
                return AnswerTable::Answer{{100, first}, {1100, rest}};
            };
            // Nothing else comes in between, as a device answers one request at a time.
            device.otherwise(ConfigDevice::Silence());
            // The rest's line: every value byte in it hidden.
            const qsizetype logged = lines(Memo).size();
            const qsizetype restValueBytes = value.size() - qMax<qsizetype>(cut - head.size(), 0);
            const auto restLogged = [&] {
                for (const QString& line : lines(Memo).mid(logged))
                    if (line.startsWith(ReplyLogLine({})) && line.contains(Stars(restValueBytes)))
                        return true;
                return false;
            };
            const QString tail = secret.text.right(7);
            click(F + "/" + family.readButton);
            clock.pass(1500);
            if (!family.monitor && !restLogged()) {
                // Stored, to be logged as late before the next request.
                EXPECT_TRUE(waitUntil([&] {
                    std::lock_guard<std::recursive_mutex> guard(engine().Lock);
                    return engine().FindDTU(family.dtu)->Extras().ConfigReply == rest
                           || !Revealing(lines(Memo), tail).isEmpty();
                }));
                click(F + "/" + family.readButton);
            }
            EXPECT_TRUE(waitUntil(restLogged)) << "the rest was not logged hidden";
            device.responder = nullptr;
            EXPECT_EQ(Revealing(DriverAnswers(F), tail), QString()) << tail.toStdString();
        }
    }
}
