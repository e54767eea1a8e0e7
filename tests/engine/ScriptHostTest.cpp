// The script host driven through a pipe: registration, creation through the
// registry, calls by name, events and prompts as JSON lines, against a DTU
// on loopback.
#include "com/TempRegistry.h"
#include "support/LoopWait.h"
#include "support/ScriptHostProcess.h"
#include "support/ScriptedDtu.h"

#include "LoopbackPeer.h"

#include "engine/DTUChannel.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/LoginPacket.h"
#include "engine/protocol/LinkProtocol.h"
#include "platform/net/TcpServer.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using quoritest::JsonLine;
using quoritest::ScriptHostPath;
using quoritest::ScriptHostProcess;

namespace {

// A wide string as the host prints it.
QJsonObject wide(const QString& text, const char* memoryHex)
{
    return QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("hex"), QString::fromLatin1(memoryHex)}};
}

QJsonObject wideAscii(const QString& text)
{
    QByteArray memory;
    for (QChar c : text)
        memory += char(c.unicode()) + QByteArray(1, '\0');
    return QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("hex"), QString::fromLatin1(memory.toHex().toUpper())}};
}

std::string result(const QJsonValue& ret, const QJsonArray& out = {})
{
    return JsonLine(QJsonObject{{QStringLiteral("ret"), ret}, {QStringLiteral("out"), out}});
}

// The host started, its control created, ABC00001 registered and the
// service started: the service's port (0 when it did not start).
int StartServiceWithOneDtu(ScriptHostProcess& host)
{
    EXPECT_TRUE(host.process.waitForStarted(10000));
    host.send(R"({"call":"Init"})");
    EXPECT_EQ(host.next(15000), result(0));
    host.send(R"({"call":"AddDTU","args":["ABC00001","123456"]})");
    EXPECT_EQ(host.next(), result(0));
    return host.startService();
}

} // namespace

TEST(ScriptHostTest, DrivesTheControlThroughAPipe)
{
    ASSERT_TRUE(QFileInfo::exists(ScriptHostPath())) << ScriptHostPath().toStdString();
    TempRegistry registry; // the child inherits QUORI_REGISTRY
    ScriptHostProcess host;
    ASSERT_TRUE(host.process.waitForStarted(10000));

    host.send(R"({"call":"GetDTUCount"})");
    const QJsonObject early = host.nextObject(15000);
    EXPECT_TRUE(early.value(QStringLiteral("hr")).toInt() < 0) << JsonLine(early);
    EXPECT_EQ(early.value(QStringLiteral("error")).toString(), QStringLiteral("ActiveX控件未初始化"));

    host.send(R"({"call":"Init"})");
    EXPECT_EQ(host.next(), result(0));
    host.send(R"({"call":"AddDTU","args":["ABC00001","123456"]})");
    EXPECT_EQ(host.next(), result(0));
    const int port = host.startService();
    ASSERT_GT(port, 0);

    quoritest::ScriptedTcpDtu dtu;
    ASSERT_TRUE(dtu.connect(port));
    dtu.login("ABC00001", "123456");
    QByteArray reply;
    ASSERT_TRUE(dtu.next(reply));
    EXPECT_EQ(host.next(), JsonLine({{QStringLiteral("event"), QStringLiteral("OnDTULogin")},
                                 {QStringLiteral("args"),
                                  QJsonArray{wideAscii(QStringLiteral("ABC00001")), wideAscii(QStringLiteral("123456")), 0}}}));
    // The full login carries extra information: its bytes in format 0.
    EXPECT_EQ(host.nextObject().value(QStringLiteral("event")).toString(), QStringLiteral("OnExInfo"));

    // Data in format 0: three bytes in three characters.
    dtu.send(BuildDataPacket(ptData, QByteArray::fromHex("010203")));
    EXPECT_EQ(host.next(), JsonLine({{QStringLiteral("event"), QStringLiteral("OnDTUData")},
                                 {QStringLiteral("args"), QJsonArray{wideAscii(QStringLiteral("ABC00001")), 3}}}));
    const QJsonObject dataX = host.nextObject();
    EXPECT_EQ(dataX.value(QStringLiteral("event")).toString(), QStringLiteral("OnDTUDataX"));
    EXPECT_EQ(dataX.value(QStringLiteral("args")).toArray().at(2).toObject().value(QStringLiteral("hex")).toString(),
              QStringLiteral("010203000000"));

    // Read into a string of two characters passed by reference.
    host.send(R"({"call":"ReadData","args":["ABC00001",{"buf":2},3]})");
    EXPECT_EQ(host.next(), result(0, {wide(QString::fromUtf16(u"\u0201\u0003"), "01020300")}));

    host.send("this is not json");
    EXPECT_TRUE(host.nextObject().contains(QStringLiteral("error")));

    host.send(R"({"call":"SendData","args":["ABC00001",{"bytes":"0A0B"},2]})");
    EXPECT_EQ(host.next(), result(2, {wide(QString::fromUtf16(u"\u0B0A"), "0A0B")}));
    QByteArray packet;
    ASSERT_TRUE(dtu.next(packet));
    EXPECT_EQ(packet, QByteArray("Z") + QByteArray::fromHex("0A0B"));

    // A prompt the control shows, answered by default, then the call's line.
    host.send(R"({"call":"RemoteCfg","args":["XYZ00009"]})");
    EXPECT_EQ(host.next(), JsonLine({{QStringLiteral("prompt"), QString()},
                                 {QStringLiteral("text"), QStringLiteral("DTU不在线,不能进行远程设置")},
                                 {QStringLiteral("answer"), QStringLiteral("ok")}}));
    EXPECT_EQ(host.next(), result(QJsonValue::Null));

    // Out arguments get fresh storage from the host, whatever the script
    // wrote in their place.
    host.send(R"({"call":"GetDTUInfo","args":["ABC00001","x","x","x",0,"x",0,"x","x",0,0,0]})");
    const QJsonObject info = host.nextObject();
    EXPECT_EQ(info.value(QStringLiteral("ret")).toInt(-9), 0) << JsonLine(info);
    const QJsonArray outs = info.value(QStringLiteral("out")).toArray();
    ASSERT_EQ(outs.size(), 11) << JsonLine(info);
    EXPECT_EQ(outs.at(0).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("13800000000"));
    EXPECT_EQ(outs.at(1).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("TCP Ver="));
    EXPECT_EQ(outs.at(8).toInt(), int(csOnline));

    EXPECT_TRUE(host.quit()) << host.process.readAllStandardError().toStdString();
}

// A host that works inside its handlers, driven from outside the process:
// it reads the data, closes the DTU and runs a modal box's loop inside
// OnDTUData while more bytes of the DTU arrive, then stops the service
// inside the next event.
TEST(ScriptHostTest, ReactionsRunInsideTheHandlerBeforeTheEventsLine)
{
    TempRegistry registry;
    ScriptHostProcess host;
    const int port = StartServiceWithOneDtu(host);
    ASSERT_GT(port, 0);

    host.send(R"({"on":"ondtudata","do":[{"call":"ReadData","args":["$0",{"buf":2},"$1"]},)"
              R"({"call":"CloseDTU","args":["$0",0]},{"loop_ms":100}]})");
    EXPECT_EQ(host.next(), JsonLine({{QStringLiteral("on"), QStringLiteral("OnDTUData")}, {QStringLiteral("times"), 1}}));
    host.send(R"({"on":"OnDTUDataX","do":[{"call":"StopService"},{"loop_ms":50}],"times":2})");
    EXPECT_EQ(host.next(), JsonLine({{QStringLiteral("on"), QStringLiteral("OnDTUDataX")}, {QStringLiteral("times"), 2}}));
    host.send(R"({"on":"OnDTULogin","do":[]})");
    EXPECT_EQ(host.next(), JsonLine({{QStringLiteral("on"), QStringLiteral("OnDTULogin")}, {QStringLiteral("times"), 0}}));
    host.send(R"({"on":"OnNothing","do":[]})");
    EXPECT_TRUE(host.nextObject().contains(QStringLiteral("error")));
    host.send(R"({"on":"OnDTUData","do":[{"loop_ms":-1}]})");
    EXPECT_TRUE(host.nextObject().contains(QStringLiteral("error")));

    quoritest::LoopbackPeer dtu;
    ASSERT_TRUE(dtu.connect(port));
    ASSERT_TRUE(dtu.login("ABC00001", "123456"));
    EXPECT_EQ(host.nextObject().value(QStringLiteral("event")).toString(), QStringLiteral("OnDTULogin"));
    EXPECT_EQ(host.nextObject().value(QStringLiteral("event")).toString(), QStringLiteral("OnExInfo"));
    // Two packets in one read; the handler of the first closes the link.
    ASSERT_TRUE(dtu.send(FramePacket(BuildDataPacket(ptData, QByteArray::fromHex("0A0B0C")))
                         + FramePacket(BuildDataPacket(ptData, "more"))));
    EXPECT_EQ(host.next(), JsonLine({{QStringLiteral("in"), QStringLiteral("OnDTUData")},
                                 {QStringLiteral("ret"), 0},
                                 {QStringLiteral("out"), QJsonArray{wide(QString::fromUtf16(u"\u0B0A\u000C"), "0A0B0C00")}}}));
    EXPECT_EQ(host.nextObject().value(QStringLiteral("event")).toString(), QStringLiteral("OnDTUDisconnect"));
    EXPECT_EQ(host.next(), JsonLine({{QStringLiteral("in"), QStringLiteral("OnDTUData")},
                                 {QStringLiteral("ret"), 0},
                                 {QStringLiteral("out"), QJsonArray{}}}));
    EXPECT_EQ(host.next(), JsonLine({{QStringLiteral("event"), QStringLiteral("OnDTUData")},
                                 {QStringLiteral("args"), QJsonArray{wideAscii(QStringLiteral("ABC00001")), 3}}}));
    // Its second event still fires, and its reaction stops the service.
    EXPECT_EQ(host.next(), JsonLine({{QStringLiteral("in"), QStringLiteral("OnDTUDataX")},
                                 {QStringLiteral("ret"), 0},
                                 {QStringLiteral("out"), QJsonArray{}}}));
    EXPECT_EQ(host.nextObject().value(QStringLiteral("event")).toString(), QStringLiteral("OnDTUDataX"));
    EXPECT_TRUE(host.lines.isEmpty() || (quoritest::pump(100), host.lines.isEmpty()));

    EXPECT_TRUE(host.quit()) << host.process.readAllStandardError().toStdString();
}

// A stranger's first packet to a freshly started service, each the first
// event of its control, with an empty DTU ID or payload: the host gets the
// event and goes on serving.
TEST(ScriptHostTest, AFreshServiceSurvivesEmptyIdsAndPayloadsInItsFirstEvent)
{
    struct Row {
        const char* way;
        std::function<void(int port)> send;
        const char* event;
    };
    const Row rows[] = {
        {"anonymous TCP data before any login",
         [](int port) {
             quoritest::LoopbackPeer stranger;
             ASSERT_TRUE(stranger.connect(port));
             ASSERT_TRUE(stranger.send(QByteArray::fromHex("00055A") + "data"));
             quoritest::pump(100);
         },
         "OnSysError"},
        {"UDP data of a registered DTU that has not logged in",
         [](int port) {
             quoritest::ScriptedUdpDtu udp;
             udp.port = port;
             udp.send(BuildUdpData(ptData, "ABC00001", "data"));
             quoritest::pump(100);
         },
         "OnSysError"},
        {"a browser asking for a user page",
         [](int port) {
             quoritest::LoopbackPeer browser;
             ASSERT_TRUE(browser.connect(port));
             ASSERT_TRUE(browser.send("GET /.htmHIS_"));
             quoritest::pump(100);
         },
         "OnUserClick"},
        {"a logged-in DTU's remote data without data",
         [](int port) {
             quoritest::LoopbackPeer dtu;
             ASSERT_TRUE(dtu.connect(port));
             // Without extra information: no payload event comes first.
             LoginPacketFields f;
             f.id = "ABC00001";
             f.password = "123456";
             f.heartbeatInterval = 60;
             ASSERT_TRUE(dtu.sendPacket(BuildLoginPacket(f, LoginLayout::ExtraInfoOffset)));
             ASSERT_FALSE(dtu.read(FrameHeaderLength + LinkLayout::TcpLoginReplyLength).isEmpty());
             ASSERT_TRUE(dtu.sendPacket(BuildRemoteDataPacket("ABC00001", QByteArray())));
             quoritest::pump(100);
         },
         "OnDTURemoteX"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.way);
        TempRegistry registry;
        ScriptHostProcess host;
        const int port = StartServiceWithOneDtu(host);
        ASSERT_GT(port, 0);

        row.send(port);
        QJsonObject line;
        do {
            line = host.nextObject();
        } while (line.contains(QStringLiteral("event")) && line.value(QStringLiteral("event")).toString() != row.event);
        ASSERT_EQ(line.value(QStringLiteral("event")).toString(), QString::fromLatin1(row.event)) << JsonLine(line);
        const QJsonArray args = line.value(QStringLiteral("args")).toArray();
        // The empty one is an empty string, whole.
        const bool emptyShown = std::any_of(args.begin(), args.end(), [](const QJsonValue& a) {
            return a.isObject() && a.toObject().value(QStringLiteral("hex")).toString().isEmpty();
        });
        EXPECT_TRUE(emptyShown) << JsonLine(line);
        host.send(R"({"call":"GetDTUCount"})");
        do {
            line = host.nextObject();
        } while (line.contains(QStringLiteral("event")));
        EXPECT_EQ(JsonLine(line), result(1));
        EXPECT_TRUE(host.quit()) << host.process.readAllStandardError().toStdString();
    }
}

// A host that runs a nested loop inside a packet's first event while the
// DTU's next packets (a logout and a login among them) arrive: every
// packet's events come whole and in stream order.
TEST(ScriptHostTest, PacketsThatArriveDuringANestedLoopFollowInStreamOrder)
{
    TempRegistry registry;
    ScriptHostProcess host;
    const int port = StartServiceWithOneDtu(host);
    ASSERT_GT(port, 0);
    quoritest::LoopbackPeer dtu;
    ASSERT_TRUE(dtu.connect(port));
    ASSERT_TRUE(dtu.login("ABC00001", "123456"));
    EXPECT_EQ(host.nextObject().value(QStringLiteral("event")).toString(), QStringLiteral("OnDTULogin"));

    // What the host shows of an event: its name and its payload (or its
    // first argument's text).
    const auto shown = [](const QJsonObject& line) {
        const QJsonArray args = line.value(QStringLiteral("args")).toArray();
        const QString name = line.value(QStringLiteral("event")).toString();
        if (name == QStringLiteral("OnDTUDataX"))
            return name + " " + args.at(2).toObject().value(QStringLiteral("hex")).toString();
        return name;
    };
    const auto hexOf = [](const char* payload) {
        return QString::fromLatin1((QByteArray(payload) + QByteArray(int(qstrlen(payload)), '\0')).toHex().toUpper());
    };
    struct Phase {
        const char* what;
        QList<QByteArray> during; // packets sent while the loop runs
        QStringList expected;
    };
    const Phase phases[] = {
        {"two more packets",
         {BuildDataPacket(ptData, "bbb"), BuildDataPacket(ptData, "ccc")},
         {"OnDTUData", "OnDTUDataX " + hexOf("aaa"), "OnDTUData", "OnDTUDataX " + hexOf("bbb"), "OnDTUData",
          "OnDTUDataX " + hexOf("ccc")}},
        {"a packet, a logout and a login",
         {BuildDataPacket(ptData, "eee"), BuildLogout("ABC00001")},
         {"OnDTUData", "OnDTUDataX " + hexOf("aaa"), "OnDTUData", "OnDTUDataX " + hexOf("eee"), "OnDTULogout",
          "OnDTULogin"}},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.what);
        // The call's line shows that the handler of aaa's first event runs;
        // its loop then lasts long enough for what the DTU sends meanwhile.
        host.send(R"({"on":"OnDTUData","do":[{"call":"GetDTUCount"},{"loop_ms":1500}]})");
        QJsonObject armed = host.nextObject();
        while (armed.value(QStringLiteral("event")) == QStringLiteral("OnExInfo"))
            armed = host.nextObject();
        ASSERT_EQ(JsonLine(armed), JsonLine({{QStringLiteral("on"), QStringLiteral("OnDTUData")}, {QStringLiteral("times"), 1}}));
        ASSERT_TRUE(dtu.sendPacket(BuildDataPacket(ptData, "aaa")));
        QJsonObject in = host.nextObject();
        while (in.value(QStringLiteral("event")) == QStringLiteral("OnExInfo"))
            in = host.nextObject();
        ASSERT_EQ(in.value(QStringLiteral("in")).toString(), QStringLiteral("OnDTUData")) << JsonLine(in);
        for (const QByteArray& p : phase.during)
            ASSERT_TRUE(dtu.sendPacket(p));
        if (phase.expected.contains(QStringLiteral("OnDTULogin")))
            ASSERT_TRUE(dtu.login("ABC00001", "123456"));
        QStringList got;
        while (got.size() < phase.expected.size()) {
            const QJsonObject line = host.nextObject();
            ASSERT_FALSE(line.contains(QStringLiteral("timeout"))) << got.join(" | ").toStdString();
            if (line.contains(QStringLiteral("event")) && line.value(QStringLiteral("event")) != QStringLiteral("OnExInfo"))
                got << shown(line);
        }
        EXPECT_EQ(got.join(" | ").toStdString(), phase.expected.join(" | ").toStdString());
    }
    EXPECT_TRUE(host.quit()) << host.process.readAllStandardError().toStdString();
}
