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

// A host whose handler of a DTU's first data packet shows a box (a nested
// loop of its own) while the DTU goes on, driven from outside as an
// integrator drives it. ABC00001 is that DTU; ABC00002's packets show how
// far the host's loop has read.
namespace {

struct BoxScene {
    ScriptHostProcess& host;
    int port;
    quoritest::LoopbackPeer marker;
    quoritest::LoopbackPeer tcp1;
    quoritest::LoopbackPeer tcp2;
    quoritest::ScriptedUdpDtu udp;
    QList<QJsonObject> seen; // every line the host printed, in order
    int marks = 0;

    BoxScene(ScriptHostProcess& h, int p) : host(h), port(p) { udp.port = p; }

    static bool ofMarker(const QJsonObject& line)
    {
        return line.value(QStringLiteral("args")).toArray().at(0).toObject().value(QStringLiteral("text"))
            == QStringLiteral("ABC00002");
    }
    // The next line, kept in `seen`.
    QJsonObject next()
    {
        seen << host.nextObject();
        return seen.last();
    }
    // ABC00002 sends a packet; its event's line shows that what was sent
    // before it on other sockets has been read.
    void mark()
    {
        const QByteArray payload = "m" + QByteArray::number(++marks);
        EXPECT_TRUE(marker.sendPacket(BuildDataPacket(ptData, payload)));
        const QString hex = QString::fromLatin1(payload.toHex().toUpper());
        for (;;) {
            const QJsonObject line = next();
            ASSERT_FALSE(line.contains(QStringLiteral("timeout")));
            if (ofMarker(line) && line.value(QStringLiteral("event")) == QStringLiteral("OnDTUDataX")
                && line.value(QStringLiteral("args")).toArray().at(2).toObject().value(QStringLiteral("hex")).toString().startsWith(hex))
                return;
        }
    }
    // ABC00001 logs in on a new connection, and sends more on it once the
    // login is answered (a first read of a connection that no login has
    // bound counts only its first packet). A login is answered when it
    // comes, whatever the host is doing.
    void logInAgainOnTcp2AndSend(const QByteArray& payload)
    {
        EXPECT_TRUE(tcp2.connect(port) && tcp2.login("ABC00001", "123456"));
        QByteArray stream;
        EXPECT_TRUE(quoritest::waitUntil([&] {
            stream += tcp2.readAvailable();
            return !quoritest::CutPackets(stream).isEmpty();
        }, 10000));
        EXPECT_TRUE(tcp2.sendPacket(BuildDataPacket(ptData, payload)));
    }
    // A call on its own line: the index of its answer in `seen`.
    qsizetype ask(const QByteArray& call)
    {
        host.send(call);
        for (;;) {
            const QJsonObject line = next();
            if (line.contains(QStringLiteral("timeout")))
                return -1;
            if (line.contains(QStringLiteral("ret")) && !line.contains(QStringLiteral("in")))
                return seen.size() - 1;
        }
    }
    // The next event line of ABC00001 or ABC00002, past their OnExInfo.
    QString nextEvent()
    {
        QJsonObject line;
        do
            line = host.nextObject();
        while (line.value(QStringLiteral("event")) == QStringLiteral("OnExInfo"));
        return line.value(QStringLiteral("event")).toString();
    }
};

// The line of the ReadData that closes the box, inside the first event.
bool ClosesTheBox(const QJsonObject& line)
{
    return line.value(QStringLiteral("in")) == QStringLiteral("OnDTUData")
        && line.value(QStringLiteral("out")).toArray().size() == 1;
}

// An event of ABC00001 as the table shows it: its name, and the payload of
// the second data event.
QString shownEvent(const QJsonObject& line)
{
    const QString name = line.value(QStringLiteral("event")).toString();
    if (name != QStringLiteral("OnDTUDataX"))
        return name;
    const QJsonArray args = line.value(QStringLiteral("args")).toArray();
    return name + " " + args.at(2).toObject().value(QStringLiteral("hex")).toString().left(2 * args.at(1).toInt());
}

QString hexShown(const char* payload)
{
    return "OnDTUDataX " + QString::fromLatin1(QByteArray(payload).toHex().toUpper());
}

struct BoxRow {
    const char* what;
    bool overUdp;
    bool echo; // the host sends each of its payloads back from OnDTUDataX
    std::function<void(BoxScene&)> box;
    QStringList after; // ABC00001's events after its first one
    std::function<void(BoxScene&)> check = nullptr;
};

void RunBoxRow(const BoxRow& row)
{
    SCOPED_TRACE(row.what);
    TempRegistry registry;
    ScriptHostProcess host;
    const int port = StartServiceWithOneDtu(host);
    ASSERT_GT(port, 0);
    host.send(R"({"call":"AddDTU","args":["ABC00002","123456"]})");
    ASSERT_EQ(host.next(), result(0));
    BoxScene s(host, port);
    ASSERT_TRUE(s.marker.connect(port) && s.marker.login("ABC00002", "123456"));
    ASSERT_EQ(s.nextEvent(), QStringLiteral("OnDTULogin"));
    if (row.overUdp) {
        s.udp.login("ABC00001", "123456");
        QByteArray reply;
        ASSERT_TRUE(s.udp.next(reply));
    } else {
        ASSERT_TRUE(s.tcp1.connect(port) && s.tcp1.login("ABC00001", "123456"));
        ASSERT_FALSE(s.tcp1.read(FrameHeaderLength + LinkLayout::TcpLoginReplyLength).isEmpty());
    }
    ASSERT_EQ(s.nextEvent(), QStringLiteral("OnDTULogin"));

    // The box: a call whose line shows the handler runs, a loop long enough
    // for what goes on meanwhile, then the packet read as a host reads it.
    host.send(R"({"on":"OnDTUData","do":[{"call":"GetDTUCount"},{"loop_ms":2500},)"
              R"({"call":"ReadData","args":["$0",{"buf":2},"$1"]}]})");
    QJsonObject armed;
    do
        armed = host.nextObject();
    while (armed.value(QStringLiteral("event")) == QStringLiteral("OnExInfo"));
    ASSERT_EQ(armed.value(QStringLiteral("on")).toString(), QStringLiteral("OnDTUData")) << JsonLine(armed);
    if (row.echo) {
        host.send(R"({"on":"OnDTUDataX","do":[{"call":"SendData","args":["$0","$2","$1"]}],"times":2})");
        ASSERT_EQ(host.nextObject().value(QStringLiteral("on")).toString(), QStringLiteral("OnDTUDataX"));
    }
    if (row.overUdp)
        s.udp.send(BuildUdpData(ptData, "ABC00001", "aaaa"));
    else
        ASSERT_TRUE(s.tcp1.sendPacket(BuildDataPacket(ptData, "aaaa")));
    ASSERT_EQ(s.next().value(QStringLiteral("in")).toString(), QStringLiteral("OnDTUData")) << JsonLine(s.seen.last());

    row.box(s);

    const QStringList expected = QStringList{QStringLiteral("OnDTUData")} + row.after;
    QStringList got;
    for (const QJsonObject& line : s.seen)
        if (line.contains(QStringLiteral("event")) && !BoxScene::ofMarker(line))
            got << shownEvent(line);
    while (got.size() < expected.size()) {
        const QJsonObject line = s.next();
        ASSERT_FALSE(line.contains(QStringLiteral("timeout"))) << got.join(" | ").toStdString();
        if (line.contains(QStringLiteral("event")) && !BoxScene::ofMarker(line)
            && line.value(QStringLiteral("event")) != QStringLiteral("OnExInfo"))
            got << shownEvent(line);
    }
    EXPECT_EQ(got.join(" | ").toStdString(), expected.join(" | ").toStdString());
    // Inside the first event, after the box, ReadData read that event's packet.
    const auto readData = std::find_if(s.seen.begin(), s.seen.end(), ClosesTheBox);
    ASSERT_NE(readData, s.seen.end());
    EXPECT_EQ(readData->value(QStringLiteral("out")).toArray().at(0).toObject().value(QStringLiteral("hex")).toString(),
              QStringLiteral("61616161"));
    if (row.check)
        row.check(s);
    EXPECT_TRUE(host.quit()) << host.process.readAllStandardError().toStdString();
}

// The index in `seen` of the first line that matches.
qsizetype IndexOf(const QList<QJsonObject>& seen, const std::function<bool(const QJsonObject&)>& match)
{
    const auto it = std::find_if(seen.begin(), seen.end(), match);
    return it == seen.end() ? -1 : it - seen.begin();
}

// Whether the box was still up when the line at `index` came: the line of
// its closing ReadData comes after it.
bool BeforeTheBoxClosed(BoxScene& s, qsizetype index)
{
    while (IndexOf(s.seen, ClosesTheBox) < 0) {
        if (s.next().contains(QStringLiteral("timeout")))
            return false;
    }
    return index >= 0 && index < IndexOf(s.seen, ClosesTheBox);
}

} // namespace

TEST(ScriptHostTest, ADtuThatComesBackWhileTheHostShowsABoxIsToldInItsOrder)
{
    const QStringList before{hexShown("aaaa"), "OnDTUData", hexShown("bbb"), "OnDTUData", hexShown("ccc")};
    const QStringList after{"OnDTUData", hexShown("ddd")};
    const BoxRow rows[] = {
        {"it closes and logs in on a new connection", false, false,
         [](BoxScene& s) {
             EXPECT_TRUE(s.tcp1.sendPacket(BuildDataPacket(ptData, "bbb")));
             EXPECT_TRUE(s.tcp1.sendPacket(BuildDataPacket(ptData, "ccc")));
             s.tcp1.close();
             s.mark();
             s.logInAgainOnTcp2AndSend("ddd");
         },
         before + QStringList{"OnDTUDisconnect", "OnDTULogin"} + after},
        {"it logs in on a second connection while the first is open", false, false,
         [](BoxScene& s) {
             EXPECT_TRUE(s.tcp1.sendPacket(BuildDataPacket(ptData, "bbb")));
             EXPECT_TRUE(s.tcp1.sendPacket(BuildDataPacket(ptData, "ccc")));
             s.mark();
             s.logInAgainOnTcp2AndSend("ddd");
         },
         before + QStringList{"OnDTULogin"} + after},
        {"it logs in over UDP", false, false,
         [](BoxScene& s) {
             EXPECT_TRUE(s.tcp1.sendPacket(BuildDataPacket(ptData, "bbb")));
             EXPECT_TRUE(s.tcp1.sendPacket(BuildDataPacket(ptData, "ccc")));
             s.mark();
             s.udp.login("ABC00001", "123456");
             s.udp.send(BuildUdpData(ptData, "ABC00001", "ddd"));
         },
         before + QStringList{"OnDTULogin"} + after},
        {"a UDP DTU sends more datagrams", true, false,
         [](BoxScene& s) {
             s.udp.send(BuildUdpData(ptData, "ABC00001", "bbb"));
             s.udp.send(BuildUdpData(ptData, "ABC00001", "ccc"));
         },
         before},
    };
    for (const BoxRow& row : rows)
        RunBoxRow(row);
}

TEST(ScriptHostTest, ADtuWhoseHostShowsABoxHasItsLinkAnsweredAndItsLogoutAfterTheHostsSends)
{
    // The heartbeat's reply, or the stored acknowledgement, is there before
    // the box closes: a call made once it is there is answered inside the box.
    const auto answeredInBox = [](BoxScene& s, const std::function<bool()>& there, const QByteArray& call) {
        EXPECT_TRUE(quoritest::waitUntil(there, 10000));
        const qsizetype answer = s.ask(call);
        EXPECT_TRUE(BeforeTheBoxClosed(s, answer)) << call.toStdString();
        return answer >= 0 ? s.seen.at(answer) : QJsonObject();
    };
    const QByteArray beatReply = BuildHeartbeatAccepted("ABC00001");
    const BoxRow rows[] = {
        {"a TCP heartbeat", false, false,
         [&](BoxScene& s) {
             EXPECT_TRUE(s.tcp1.sendPacket(BuildHeartbeat("ABC00001")));
             QByteArray stream;
             answeredInBox(s, [&] {
                 stream += s.tcp1.readAvailable();
                 return quoritest::CutPackets(stream).contains(beatReply);
             }, R"({"call":"GetDTUCount"})");
         },
         {hexShown("aaaa"), "OnDTUBeat"}},
        {"a UDP heartbeat", true, false,
         [&](BoxScene& s) {
             s.udp.send(BuildHeartbeat("ABC00001"));
             answeredInBox(s, [&] { return s.udp.datagrams.contains(beatReply); }, R"({"call":"GetDTUCount"})");
         },
         {hexShown("aaaa"), "OnDTUBeat"}},
        {"a firmware download's acknowledgement", false, false,
         [&](BoxScene& s) {
             EXPECT_TRUE(s.tcp1.sendPacket(BuildRemotePacket(rtUpgrade, "ABC00001", "123456", QByteArray::fromHex("2F00"))));
             s.mark();
             const QJsonObject stored = answeredInBox(s, [] { return true; },
                                                      R"({"call":"GetRemoteLen","args":["ABC00001",17]})");
             EXPECT_EQ(stored.value(QStringLiteral("ret")).toInt(), 2) << JsonLine(stored);
         },
         {hexShown("aaaa"), "OnDTURemote", "OnDTURemoteX"}},
        {"the host's echo goes out before the reply to a TCP logout", false, true,
         [](BoxScene& s) {
             EXPECT_TRUE(s.tcp1.sendPacket(BuildDataPacket(ptData, "bbb")));
             EXPECT_TRUE(s.tcp1.sendPacket(BuildLogout("ABC00001")));
         },
         {hexShown("aaaa"), "OnDTUData", hexShown("bbb"), "OnDTULogout"},
         [](BoxScene& s) {
             QByteArray stream;
             quoritest::waitUntil([&] {
                 stream += s.tcp1.readAvailable();
                 return quoritest::CutPackets(stream).size() >= 3;
             }, 10000);
             EXPECT_EQ(quoritest::CutPackets(stream),
                       (QList<QByteArray>{BuildDataPacket(ptData, "aaaa"), BuildDataPacket(ptData, "bbb"),
                                          BuildLogoutAccepted("ABC00001")}));
         }},
        {"the host's echo goes out before the reply to a UDP logout", true, true,
         [](BoxScene& s) {
             s.udp.send(BuildUdpData(ptData, "ABC00001", "bbb"));
             s.udp.send(BuildLogout("ABC00001"));
         },
         {hexShown("aaaa"), "OnDTUData", hexShown("bbb"), "OnDTULogout"},
         [](BoxScene& s) {
             quoritest::waitUntil([&] { return s.udp.datagrams.size() >= 3; }, 10000);
             EXPECT_EQ(s.udp.datagrams, (QList<QByteArray>{BuildDataPacket(ptData, "aaaa"), BuildDataPacket(ptData, "bbb"),
                                                           BuildLogoutAccepted("ABC00001")}));
         }},
        {"a reset the host's send meets", false, false,
         [](BoxScene& s) {
             EXPECT_TRUE(s.tcp1.sendPacket(BuildDataPacket(ptData, "bbb")));
             s.mark();
             s.tcp1.reset();
             s.ask(R"({"call":"SendData","args":["ABC00001",{"bytes":"78"},1]})");
         },
         {hexShown("aaaa"), "OnDTUData", hexShown("bbb"), "OnDTUDisconnect"}},
    };
    for (const BoxRow& row : rows)
        RunBoxRow(row);
}
