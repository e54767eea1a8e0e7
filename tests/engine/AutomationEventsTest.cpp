// IQuorilinkEvents as a host sees it: payload forms by data format, and
// handlers that call back into the control while an event is reported.
#include "AutomationSupport.h"

#include "engine/automation/QuorilinkServer.h"
#include "engine/protocol/DtuPackets.h"

#include "platform/codec/Cp936.h"

#include <functional>

using namespace qcom;
using namespace autotest;
namespace E = QuorilinkEventId;

namespace {

// Turns hex digits into bytes, for the payloads and the temperature reading below.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// One recorded call as "dispid: arg, arg", strings as the hex of their whole
// memory (so that the raw form shows byte for byte).
QString memoryView(const std::vector<Variant>& args, int dispid)
{
    // Each string is shown as the uppercase hex of every byte bytesOf gives for it, so the zero
    // bytes after a binary payload show up as well. Any other value is rendered, and the text
    // before its first space is dropped. For example, dispid 8 with the ID, length 3 and a binary
    // payload reads "8: <ID hex>, 3, 01ABFF000000".
    QStringList shown;
    for (const Variant& a : args)
        shown << (a.type() == VT_BSTR ? QString::fromLatin1(bytesOf(a.get().bstrVal).toHex().toUpper())
                                      : render(a.get()).section(QLatin1Char(' '), 1));
    return QStringLiteral("%1: %2").arg(dispid).arg(shown.join(QStringLiteral(", ")));
}

using AutomationEventsTest = ControlOnLoopback;

} // namespace

// For each data format, all nine events are fired and each recorded call is compared in memory
// form. Six events change their payload form with the format, and three keep one form whatever the
// format. A format value outside the three then silences the six.
TEST_F(AutomationEventsTest, PayloadsTakeTheFormOfTheDataFormat)
{
    // Events are fired straight into the engine's event object, with no traffic on the loopback,
    // so each call maps to exactly one recorded event.
    EngineEvents& events = static_cast<QuorilinkObject*>(control.get())->control().events();
    const QByteArray id = "ABC00001";
    // The ID as it should lie in a BSTR's memory, matched against memoryView's hex.
    const QString idMemory = QString::fromLatin1(BStr(u"ABC00001").bytes().toHex().toUpper());
    const QByteArray payload = hex("01ABFF");
    // Two Cp936 bytes; this is the text given to OnDTUDataX3 and OnUserClick.
    const QByteArray gbk = Cp936::fromUnicode(u"温");
    auto fireAll = [&] {
        events.OnDTUDataX(id, payload);
        events.OnDTURemoteX(id, 16, payload);
        events.OnEXPComData(id, 2, payload);
        events.OnDTUDataX2(id, payload);
        events.OnDTUDataX3(id, gbk);
        events.OnExInfo(id, payload);
        events.OnJPGDataX(id, payload);
        events.OnDTUTemp(id, hex("0102030405060708"));
        events.OnUserClick(id, gbk);
    };
    // Every event but the by-format ones, whatever the format: raw image and
    // temperature, text of the browser request.
    const QStringList always = {
        QStringLiteral("27: %1, 3, 01ABFF000000").arg(idMemory),
        QStringLiteral("18: %1, 01020304050607080000000000000000").arg(idMemory),
        QStringLiteral("28: %1, %2").arg(idMemory, QString::fromLatin1(BStr(u"温").bytes().toHex().toUpper())),
    };
    // One data format, with the memory forms it should give to the three-byte payload and to the
    // Cp936 text.
    struct Case {
        int format;
        QString payloadForm;
        QString gbkForm;
    };
    // Binary keeps the raw bytes and appends as many zero bytes, so 3 bytes become 6
    // ("01ABFF000000") and the 2 Cp936 bytes become 4. Text decodes the bytes as Cp936 into a
    // BSTR. Hex turns the bytes into their hex digits as a BSTR.
    const Case cases[] = {
        {dfBinary, QStringLiteral("01ABFF000000"), QString::fromLatin1((gbk + QByteArray(2, '\0')).toHex().toUpper())},
        {dfText, QString::fromLatin1(BStr(Cp936::toUnicode(payload)).bytes().toHex().toUpper()),
         QString::fromLatin1(BStr(u"温").bytes().toHex().toUpper())},
        {dfHex, QString::fromLatin1(BStr(u"01ABFF").bytes().toHex().toUpper()),
         QString::fromLatin1(BStr(u"CEC2").bytes().toHex().toUpper())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Format is set through the control before each round, so every round sees only its own
        // format.
        ASSERT_EQ(setFormat(c.format), S_OK);
        // Only the arguments are cleared here. The call texts are still needed at 296 to read each
        // dispid, and are cleared after that.
        sink->args.clear();
        fireAll();
        QStringList got;
        // The dispid is the text before the first colon of the matching call, so args[i] and
        // calls[i] must stay paired.
        for (size_t i = 0; i < sink->args.size(); ++i)
            got << memoryView(sink->args[i], sink->calls[qsizetype(i)].section(QLatin1Char(':'), 0, 0).toInt());
        sink->calls.clear();
        const QStringList expected = {
            QStringLiteral("8: %1, 3, %2").arg(idMemory, c.payloadForm),
            QStringLiteral("9: %1, 3, 16, %2").arg(idMemory, c.payloadForm),
            QStringLiteral("12: %1, 2, 3, %2").arg(idMemory, c.payloadForm),
            QStringLiteral("16: %1, 3, %2").arg(idMemory, c.payloadForm),
            QStringLiteral("23: %1, 2, %2").arg(idMemory, c.gbkForm),
            QStringLiteral("26: %1, %2").arg(idMemory, c.payloadForm),
            always[0],
            always[1],
            always[2],
        };
        EXPECT_EQ(got, expected);
    }

    // Another format value: no event of the by-format kinds.
    ASSERT_EQ(setFormat(3), S_OK);
    // Only the call texts are counted below, so clearing them is enough.
    sink->calls.clear();
    fireAll();
    // Only the three events that ignore the format are left, in firing order, with the raw image
    // event (27) first.
    EXPECT_EQ(sink->calls.size(), 3);
    EXPECT_TRUE(sink->calls[0].startsWith(QStringLiteral("27: ")));
}

// Every event is fired, with each of four ID and payload pairs, as the first event of a brand-new
// control. The ID and any binary payload must come out whole even when nothing was reported
// before.
TEST(AutomationFirstEvents, EveryLendingEventIsWholeAsTheFirstEventOfAFreshControl)
{
    // Each event, with an empty and a non-empty ID and payload, as the very
    // first event of a new control: what lends its ID text and payload from
    // reused buffers must give whole strings before those buffers ever held
    // anything.
    using Fire = std::function<void(EngineEvents&, const QByteArray& id, const QByteArray& payload)>;
    // One event: how to fire it, and where its ID and payload stand among the recorded arguments.
    struct Row {
        const char* event;
        Fire fire;
        int idArg;      // where the ID text stands among the arguments
        int payloadArg; // where the binary payload stands; -1: none
    };
    // Rows with no binary payload give -1 and ignore the payload they are handed. OnSysError
    // carries the ID as its third argument, index 2.
    const Row rows[] = {
        {"OnDTUData", [](EngineEvents& e, auto& id, auto&) { e.OnDTUData(id, 0); }, 0, -1},
        {"OnDTULogin", [](EngineEvents& e, auto& id, auto&) { e.OnDTULogin(id, "123456", 1); }, 0, -1},
        {"OnDTULogout", [](EngineEvents& e, auto& id, auto&) { e.OnDTULogout(id); }, 0, -1},
        {"OnSysError", [](EngineEvents& e, auto& id, auto&) { e.OnSysError(1, QStringLiteral("x"), id); }, 2, -1},
        {"OnDTUDisconnect", [](EngineEvents& e, auto& id, auto&) { e.OnDTUDisconnect(id); }, 0, -1},
        {"OnDTUBeat", [](EngineEvents& e, auto& id, auto&) { e.OnDTUBeat(id); }, 0, -1},
        {"OnDTURemote", [](EngineEvents& e, auto& id, auto&) { e.OnDTURemote(id, 0, 6); }, 0, -1},
        {"OnDTUDataX", [](EngineEvents& e, auto& id, auto& p) { e.OnDTUDataX(id, p); }, 0, 2},
        {"OnDTURemoteX", [](EngineEvents& e, auto& id, auto& p) { e.OnDTURemoteX(id, 6, p); }, 0, 3},
        {"OnDTUAlarm", [](EngineEvents& e, auto& id, auto&) { e.OnDTUAlarm(id, 1); }, 0, -1},
        {"OnEXPComCtr", [](EngineEvents& e, auto& id, auto&) { e.OnEXPComCtr(id, 1); }, 0, -1},
        {"OnEXPComData", [](EngineEvents& e, auto& id, auto& p) { e.OnEXPComData(id, 2, p); }, 0, 3},
        {"OnEXPIO", [](EngineEvents& e, auto& id, auto&) { e.OnEXPIO(id, 0, 1, 2); }, 0, -1},
        {"OnEXPDTUDown", [](EngineEvents& e, auto& id, auto&) { e.OnEXPDTUDown(id, 1); }, 0, -1},
        {"OnDTUData2", [](EngineEvents& e, auto& id, auto&) { e.OnDTUData2(id, 0); }, 0, -1},
        {"OnDTUDataX2", [](EngineEvents& e, auto& id, auto& p) { e.OnDTUDataX2(id, p); }, 0, 2},
        {"OnPingResult", [](EngineEvents& e, auto& id, auto&) { e.OnPingResult(id, 1); }, 0, -1},
        {"OnDTUTemp", [](EngineEvents& e, auto& id, auto& p) { e.OnDTUTemp(id, p); }, 0, 1},
        {"OnCfgReturn", [](EngineEvents& e, auto& id, auto&) { e.OnCfgReturn(id, 0); }, 0, -1},
        {"OnADValue", [](EngineEvents& e, auto& id, auto&) { e.OnADValue(id, 1, 2, 0.5, 0.25); }, 0, -1},
        {"OnDIAlarm", [](EngineEvents& e, auto& id, auto&) { e.OnDIAlarm(id, 1, 0, QStringLiteral("t")); }, 0, -1},
        {"OnDTUData3", [](EngineEvents& e, auto& id, auto&) { e.OnDTUData3(id, 0); }, 0, -1},
        {"OnDTUDataX3", [](EngineEvents& e, auto& id, auto& p) { e.OnDTUDataX3(id, p); }, 0, 2},
        {"OnExInfo", [](EngineEvents& e, auto& id, auto& p) { e.OnExInfo(id, p); }, 0, 1},
        {"OnJPGDataX", [](EngineEvents& e, auto& id, auto& p) { e.OnJPGDataX(id, p); }, 0, 2},
        {"OnUserClick", [](EngineEvents& e, auto& id, auto&) { e.OnUserClick(id, "/.htmHIS_"); }, 0, -1},
    };
    struct Args {
        QByteArray id;
        QByteArray payload;
    };
    // Every mix of empty and non-empty ID and payload.
    const Args argSets[] = {{"", ""}, {"", hex("01AB")}, {"ABC00001", ""}, {"ABC00001", hex("01AB")}};
    for (const Row& row : rows) {
        for (const Args& a : argSets) {
            SCOPED_TRACE(QStringLiteral("%1 id \"%2\" payload %3")
                             .arg(QLatin1String(row.event), QString::fromLatin1(a.id),
                                  QString::fromLatin1(a.payload.toHex()))
                             .toStdString());
            // Not initialised: the engine's start-up pause would add up over
            // the rows, and the events do not need it (binary data format).
            auto control = ComPtr<IQuorilink>::attach(new QuorilinkObject);
            ComPtr<IConnectionPoint> point;
            // The recording sink subscribes through the event connection point, as a host would.
            ASSERT_EQ(control.as<IConnectionPointContainer>()->FindConnectionPoint(DIID_IQuorilinkEvents,
                                                                                    point.out()),
                      S_OK);
            auto sink = ComPtr<RecordingSink>::attach(new RecordingSink);
            uint32_t cookie = 0;
            ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);

            row.fire(static_cast<QuorilinkObject*>(control.get())->control().events(), a.id, a.payload);

            // One fire must give exactly one recorded call.
            ASSERT_EQ(sink->args.size(), 1u);
            const std::vector<Variant>& args = sink->args[0];
            ASSERT_EQ(args[size_t(row.idArg)].type(), VT_BSTR);
            // Even an empty ID must arrive as a BSTR whose bytes match BStr of the ID.
            EXPECT_EQ(bytesOf(args[size_t(row.idArg)].get().bstrVal), BStr(QString::fromLatin1(a.id)).bytes());
            // With a payload of 01AB, 4 bytes are expected: 01 AB 00 00. An empty payload stays
            // empty.
            if (row.payloadArg >= 0) {
                ASSERT_EQ(args[size_t(row.payloadArg)].type(), VT_BSTR);
                // Binary: the payload, then as many zero bytes.
                EXPECT_EQ(bytesOf(args[size_t(row.payloadArg)].get().bstrVal),
                          a.payload + QByteArray(a.payload.size(), '\0'));
            }
            // The subscription is dropped before this pass's control goes out of scope.
            point->Unadvise(cookie);
        }
    }
}

// The strings handed to a handler must stay as they were while the engine reports other events
// from inside that handler.
TEST_F(AutomationEventsTest, WhatAHandlerIsGivenStaysWholeWhileItRuns)
{
    EngineEvents& events = static_cast<QuorilinkObject*>(control.get())->control().events();
    const QByteArray a = "ABC00001";
    const QByteArray b = "ABC00002";
    // A nested loop inside the handler of A's data reports B's packet; A's
    // handler then still reads A's ID and payload.
    QByteArray idAfter;
    QByteArray payloadAfter;
    bool nested = false;
    // This runs after each call is recorded, so calls.last() is the event being handled. The flag
    // keeps B's own dispid-8 event from nesting again.
    sink->onCall = [&] {
        if (nested || !sink->calls.last().startsWith(QStringLiteral("8: ")))
            return;
        nested = true;
        // IDispatch gives its arguments in reverse order. For dispid 8 (ID, length, payload),
        // rgvarg[2] is the ID and rgvarg[0] is the payload.
        const BSTR idArg = sink->current->rgvarg[2].bstrVal;
        const BSTR payloadArg = sink->current->rgvarg[0].bstrVal;
        // B's two events are reported while A's handler is still running; they must not overwrite
        // A's strings.
        events.OnDTUData(b, 5);
        events.OnDTUDataX(b, "22222");
        // These are read only after the nested events, so they show whether A's strings survived.
        idAfter = bytesOf(idArg);
        payloadAfter = bytesOf(payloadArg);
    };
    events.OnDTUDataX(a, "11111");
    EXPECT_EQ(idAfter, BStr(u"ABC00001").bytes());
    EXPECT_EQ(payloadAfter, QByteArray("11111") + QByteArray(5, '\0'));
    // A's bytes event, then B's data event and B's bytes event, in the order they were reported.
    ASSERT_EQ(sink->calls.size(), 3);
    EXPECT_TRUE(sink->calls[0].startsWith(QStringLiteral("8: \"ABC00001\", 5, ")));
    EXPECT_EQ(sink->calls[1], QStringLiteral("1: \"ABC00002\", 5"));
    EXPECT_TRUE(sink->calls[2].startsWith(QStringLiteral("8: \"ABC00002\", 5, ")));
    // Recorded arguments keep their forward order, so index 2 is B's payload: five bytes, then
    // five zero bytes.
    EXPECT_EQ(bytesOf(sink->args[2][2].get().bstrVal), QByteArray("22222") + QByteArray(5, '\0'));

    // A host that writes into what it was given changes no later event.
    sink->onCall = [&] { sink->current->rgvarg[0].bstrVal[0] = u'X'; };
    sink->calls.clear();
    events.OnDTUBeat(a);
    events.OnDTUBeat(a);
    // The second beat still carries the whole ID.
    EXPECT_EQ(sink->calls, QStringList({QStringLiteral("6: \"ABC00001\""), QStringLiteral("6: \"ABC00001\"")}));
}

// With no sink subscribed, a data packet is still kept for the host to read.
TEST_F(AutomationEventsTest, WithoutASinkNothingIsFiredAndTheEngineWorks)
{
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    cookie = 0;
    quoritest::ScriptedTcpDtu dtu;
    login(dtu);
    dtu.send(BuildDataPacket(ptData, hex("0102")));
    // The engine has taken the packet once the channel holds pending data; its length is then 2
    // for hex("0102").
    ASSERT_TRUE(quoritest::waitUntil([&] { return channel().PendingData.has_value(); }));
    int32_t v = -99;
    ASSERT_EQ(control->GetDataLen(wideId.get(), &v), S_OK);
    EXPECT_EQ(v, 2);
    // Nothing reached the unsubscribed sink.
    EXPECT_TRUE(sink->calls.isEmpty());
}

// A host can read the packet through ReadData from inside OnDTUData, and the bytes event still
// follows.
TEST_F(AutomationEventsTest, HandlerReadsThePacketInsideTheDataEvent)
{
    quoritest::ScriptedTcpDtu dtu;
    login(dtu);
    // As the console does: ReadData through dispatch from inside OnDTUData,
    // with a string of room for the length the event reports.
    QByteArray readBack;
    int32_t readValue = -99;
    int32_t lenAfter = -99;
    sink->onCall = [&] {
        if (!sink->calls.last().startsWith(QStringLiteral("1: ")))
            return;
        // Argument 1 of dispid 1 is the packet length the event reports.
        const int32_t len = sink->args.back()[1].get().lVal;
        // A BSTR length counts UTF-16 units, so (len + 1) / 2 units hold len bytes. For 5 bytes
        // that is 3 units, or 6 bytes.
        BSTR buf = SysAllocStringLen(nullptr, uint32_t((len + 1) / 2));
        DispCall read;
        // The buffer goes by reference, so ReadData can fill it or replace it.
        invokeByName(dispatch(), QStringLiteral("ReadData"),
                     {Variant(QStringLiteral("ABC00001")), Variant::byRef(&buf), Variant(len)}, read);
        EXPECT_EQ(read.status, S_OK);
        readValue = read.result.get().lVal;
        readBack = bytesOf(buf);
        SysFreeString(buf);
        // Reading inside the event has already taken the packet, so the pending length should be
        // 0.
        control->GetDataLen(wideId.get(), &lenAfter);
    };
    dtu.send(BuildDataPacket(ptData, hex("0A0B0C0D0E")));
    // The second call is the bytes event, reported after the handler returned.
    ASSERT_TRUE(quoritest::waitUntil([&] { return sink->calls.size() >= 2; }));
    EXPECT_EQ(readValue, 0);
    EXPECT_EQ(readBack.left(5), hex("0A0B0C0D0E"));
    EXPECT_EQ(lenAfter, 0);
    // The bytes event follows with the packet the handler already took.
    ASSERT_EQ(sink->calls.size(), 2);
    EXPECT_EQ(sink->calls[1].section(QLatin1Char(':'), 0, 0), QStringLiteral("8"));
    // The bytes event carries the same five bytes even though the handler already consumed the
    // packet.
    EXPECT_EQ(bytesOf(sink->args[1][2].get().bstrVal).left(5), hex("0A0B0C0D0E"));
}

// Calls made from inside the login event must see the DTU as online and reach it.
TEST_F(AutomationEventsTest, HandlerCallsMethodsInsideTheLoginEvent)
{
    // As the console does after a login: look the DTU up and ask for its
    // inputs while the engine is still reporting the login.
    int32_t expio = -99;
    bool online = false;
    sink->onCall = [&] {
        if (!sink->calls.last().startsWith(QStringLiteral("2: ")))
            return;
        VARIANT_BOOL b = VARIANT_FALSE;
        // The DTU already counts as online while its login is being reported.
        control->IsDTUOnline(wideId.get(), &b);
        online = b != VARIANT_FALSE;
        DispCall call;
        // Its result is checked at 518 against the size of the frame the DTU receives.
        invokeByName(dispatch(), QStringLiteral("EXPIO"),
                     {Variant(QStringLiteral("ABC00001")), Variant(int32_t(0)), Variant(int32_t(0xFFFF)),
                      Variant(int32_t(0))},
                     call);
        EXPECT_EQ(call.status, S_OK);
        expio = call.result.get().lVal;
    };
    quoritest::ScriptedTcpDtu dtu;
    ASSERT_TRUE(dtu.connect(port()));
    dtu.login(id, "123456");
    QByteArray reply;
    // The login reply comes first, and the expansion frame sent by EXPIO comes after it.
    ASSERT_TRUE(dtu.next(reply));
    EXPECT_EQ(uint8_t(reply[0]), ptLogin);
    // The sentinel -99 changes only once the handler has run EXPIO.
    ASSERT_TRUE(quoritest::waitUntil([&] { return expio != -99; }));
    EXPECT_TRUE(online);
    QByteArray frame;
    ASSERT_TRUE(dtu.next(frame));
    EXPECT_EQ(uint8_t(frame[0]), ptRemoteExpansion);
    EXPECT_EQ(expio, frame.size());
}

TEST_F(AutomationEventsTest, HandlerRemovingTheDtuInsideTheDataEvent)
{
    quoritest::ScriptedTcpDtu dtu;
    login(dtu);
    sink->onCall = [&] {
        if (sink->calls.last().startsWith(QStringLiteral("1: "))) {
            int32_t v = -99;
            // The DTU can be removed from inside its own data event; DeleteDTU gives 0 here.
            EXPECT_EQ(control->DeleteDTU(wideId.get(), &v), S_OK);
            EXPECT_EQ(v, 0);
        }
    };
    dtu.send(BuildDataPacket(ptData, hex("0102")));
    ASSERT_TRUE(quoritest::waitUntil([&] { return !sink->calls.isEmpty(); }));
    // Events get time to arrive, so a bytes event after the removal would show up.
    quoritest::pump(100);
    int32_t count = -99;
    ASSERT_EQ(control->GetDTUCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    // Once the DTU is gone, no bytes event (dispid 8) follows its data event.
    for (const QString& call : sink->calls)
        EXPECT_FALSE(call.startsWith(QStringLiteral("8: "))) << call.toStdString();
}

TEST_F(AutomationEventsTest, DeInitInsideAnEventIsRefused)
{
    quoritest::ScriptedTcpDtu dtu;
    login(dtu);
    // DeInit is tried from inside a data event and must be refused.
    DispCall deinit;
    sink->onCall = [&] {
        if (sink->calls.last().startsWith(QStringLiteral("1: ")))
            invokeByName(dispatch(), QStringLiteral("DeInit"), {}, deinit);
    };
    dtu.send(BuildDataPacket(ptData, hex("0102")));
    // A second call means the engine went on to report the bytes event after the refusal.
    ASSERT_TRUE(quoritest::waitUntil([&] { return sink->calls.size() >= 2; }));
    EXPECT_EQ(deinit.status, DISP_E_EXCEPTION);
    EXPECT_EQ(deinit.result.type(), VT_EMPTY);
    // Outside an event it runs.
    int32_t v = -99;
    // Once no event is being reported, DeInit goes through and gives 0.
    EXPECT_EQ(control->DeInit(&v), S_OK);
    EXPECT_EQ(v, 0);
}

TEST_F(AutomationEventsTest, ReleasingTheControlInsideAnEventFreesItAfterTheEvent)
{
    quoritest::ScriptedTcpDtu dtu;
    login(dtu);
    // The fixture's subscription and its connection point are dropped. This test's sink then
    // subscribes again through a new point.
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    cookie = 0;
    point.reset();
    // The host drops its last reference from inside the data event; the
    // engine still finishes reporting the packet.
    auto container = control.as<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> cp;
    ASSERT_EQ(container->FindConnectionPoint(DIID_IQuorilinkEvents, cp.out()), S_OK);
    uint32_t c = 0;
    ASSERT_EQ(cp->Advise(sink.get(), &c), S_OK);
    // With these released, control is the only reference this test still holds to the control.
    container.reset();
    cp.reset();
    sink->onCall = [&] {
        if (sink->calls.last().startsWith(QStringLiteral("1: ")))
            control.reset();
    };
    dtu.send(BuildDataPacket(ptData, hex("0102")));
    ASSERT_TRUE(quoritest::waitUntil([&] { return !control; }));
    // The control is freed only after its events are done; the server then counts nothing in use.
    ASSERT_TRUE(quoritest::waitUntil([&] { return !QuorilinkServer::inUse(); }));
    // The bytes event still went out after the handler released the control.
    EXPECT_EQ(sink->calls.size(), 2); // OnDTUData, then OnDTUDataX
}
