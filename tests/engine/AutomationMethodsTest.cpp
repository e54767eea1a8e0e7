// IQuorilink's methods on a running control: the same answers through the
// method table and through dispatch calls, the payload rules of the data
// formats, and failures as call statuses.
#include "AutomationSupport.h"

#include "engine/protocol/LinkProtocol.h"

#include "platform/codec/Cp936.h"
#include "platform/com/ErrorInfo.h"
#include "platform/ui/ScriptedPrompts.h"

#include <functional>
#include <set>

using namespace qcom;
using namespace autotest;
namespace M = QuorilinkDispId;

namespace {

// Decodes hex digit pairs into raw bytes, so that payloads, host buffers and expected memory below
// can be written as hex text.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

using AutomationMethodsTest = ControlOnLoopback;

// A zero-argument value of each parameter kind, for calls that only need
// to reach the method.
struct DefaultArgs {
    // By-reference string slots; each starts null so that a method can allocate into it, and the
    // destructor frees whatever a call left there.
    std::vector<BSTR> strings;
    std::vector<int32_t> numbers;
    std::vector<Variant> args;

    // By-reference parameters point into strings or numbers at the same index, by-value strings
    // get the unknown id "XYZ00009", and by-value numbers get 0, so every call reaches its method
    // without touching a known DTU.
    explicit DefaultArgs(const MemberDesc& m)
    {
        const int n = m.argCount();
        // Both vectors are sized before any Variant::byRef takes an element's address; growing
        // them afterwards would move the elements and leave those pointers dangling.
        strings.assign(size_t(n), nullptr);
        numbers.assign(size_t(n), 0);
        for (int i = 0; i < n; ++i) {
            const ParamDesc& p = m.params[size_t(i)];
            if (p.isByRef())
                args.push_back(p.baseType() == VT_BSTR ? Variant::byRef(&strings[size_t(i)])
                                                       : Variant::byRef(&numbers[size_t(i)]));
            else if (p.baseType() == VT_BSTR)
                args.push_back(Variant(QStringLiteral("XYZ00009")));
            else
                args.push_back(Variant(int32_t(0)));
        }
    }
    // Frees every string a call wrote into a by-reference slot; slots no call wrote are still
    // null, and SysFreeString ignores null.
    ~DefaultArgs()
    {
        for (BSTR s : strings)
            SysFreeString(s);
    }
};

} // namespace

// Each row calls one method three ways: through the interface's method table, by name through
// IDispatch, and by the dispid from the interface description. All three must render to the same
// text, given as a type tag and value such as "i4 1", or "empty" when no value came back.
TEST_F(AutomationMethodsTest, SameAnswerThroughTheMethodTableAndByNameAndById)
{
    const BStr unknown(u"XYZ00009");
    struct Row {
        const char* name;
        std::vector<Variant> args;
        std::function<Variant(IQuorilink*)> viaTable;
        QString expected;
    };
    // The value a method wrote, or nothing when it wrote none.
    auto i4 = [](auto call) {
        // Seeding the out value with INT32_MIN turns "not written" into an empty Variant, which is
        // what a dispatch call with no value returns; the SetUserInfo type 11 row relies on this
        // to expect "empty".
        return [call](IQuorilink* c) {
            int32_t v = INT32_MIN;
            EXPECT_EQ(call(c, &v), S_OK);
            return v == INT32_MIN ? Variant() : Variant(v);
        };
    };
    // The fixture's control knows the one DTU "ABC00001", at position 0 and offline; position 1
    // gives an empty id, and the unknown id gives position -1 and -3 from AddDTU, PingDTU and
    // SetVCOM. The rows run in order, so GetLastError reads what the earlier calls left.
    const Row rows[] = {
        {"GetDTUCount", {}, i4([](IQuorilink* c, int32_t* v) { return c->GetDTUCount(v); }), "i4 1"},
        {"GetDTUPosByID", {Variant(QStringLiteral("ABC00001"))},
         i4([&](IQuorilink* c, int32_t* v) { return c->GetDTUPosByID(wideId.get(), v); }), "i4 0"},
        {"GetDTUPosByID", {Variant(QStringLiteral("XYZ00009"))},
         i4([&](IQuorilink* c, int32_t* v) { return c->GetDTUPosByID(unknown.get(), v); }), "i4 -1"},
        {"GetDTUIDByPos", {Variant(int32_t(0))},
         [](IQuorilink* c) {
             BStr s;
             EXPECT_EQ(c->GetDTUIDByPos(0, s.out()), S_OK);
             return Variant(std::move(s));
         },
         "bstr ABC00001"},
        {"GetDTUIDByPos", {Variant(int32_t(1))},
         [](IQuorilink* c) {
             BStr s;
             EXPECT_EQ(c->GetDTUIDByPos(1, s.out()), S_OK);
             return Variant(std::move(s));
         },
         "bstr "},
        {"IsDTUOnline", {Variant(QStringLiteral("ABC00001"))},
         [&](IQuorilink* c) {
             // 7 is neither VARIANT_TRUE nor VARIANT_FALSE; if the method did not write b, the
             // render would be "bool 1", so "bool 0" shows a false was really written.
             VARIANT_BOOL b = 7;
             EXPECT_EQ(c->IsDTUOnline(wideId.get(), &b), S_OK);
             return Variant(b != VARIANT_FALSE);
         },
         "bool 0"},
        {"AddDTU", {Variant(QStringLiteral("ABC00001")), Variant(QStringLiteral("123456"))},
         i4([&](IQuorilink* c, int32_t* v) {
             BStr pwd(u"123456");
             return c->AddDTU(wideId.get(), pwd.get(), v);
         }),
         "i4 -3"},
        {"GetLastError", {}, i4([](IQuorilink* c, int32_t* v) { return c->GetLastError(v); }), "i4 1003"},
        {"GetDataLen", {Variant(QStringLiteral("ABC00001"))},
         i4([&](IQuorilink* c, int32_t* v) { return c->GetDataLen(wideId.get(), v); }), "i4 0"},
        {"GetRemoteLen", {Variant(QStringLiteral("ABC00001")), Variant(int32_t(6))},
         i4([&](IQuorilink* c, int32_t* v) { return c->GetRemoteLen(wideId.get(), 6, v); }), "i4 0"},
        {"PingDTU", {Variant(QStringLiteral("XYZ00009")), Variant(int32_t(8))},
         i4([&](IQuorilink* c, int32_t* v) { return c->PingDTU(unknown.get(), 8, v); }), "i4 -3"},
        {"EXPComCtr", {Variant(QStringLiteral("ABC00001")), Variant(int32_t(3)), Variant(int32_t(1))},
         i4([&](IQuorilink* c, int32_t* v) { return c->EXPComCtr(wideId.get(), 3, 1, v); }), "i4 -4"},
        {"SetVCOM", {Variant(QStringLiteral("XYZ00009")), Variant(int32_t(40000))},
         i4([&](IQuorilink* c, int32_t* v) { return c->SetVCOM(unknown.get(), 40000, v); }), "i4 -3"},
        {"SetUserInfo",
         {Variant(QStringLiteral("ABC00001")), Variant(int32_t(11)), Variant(QStringLiteral("x")), Variant(int32_t(2))},
         i4([&](IQuorilink* c, int32_t* v) {
             BStr buf(u"x");
             // SetUserInfo takes a BSTR*, so the address of a local copy is passed and the BStr
             // keeps ownership of the string.
             BSTR b = buf.get();
             return c->SetUserInfo(wideId.get(), 11, &b, 2, v);
         }),
         "empty"},
        {"GetVersion", {},
         [](IQuorilink* c) {
             BStr s;
             EXPECT_EQ(c->GetVersion(s.out()), S_OK);
             return Variant(std::move(s));
         },
         "bstr BV-Quorimax ActiveX Thread Version4.26 QNW"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each method runs three times per row, so every expected answer must also hold after
        // repeated calls.
        const Variant table = r.viaTable(control.get());
        DispCall byName;
        invokeByName(dispatch(), QString::fromLatin1(r.name), r.args, byName);
        ASSERT_EQ(byName.status, S_OK);
        // The dispid for the by-id call comes from the same description that name lookup uses, so
        // both dispatch paths name the same member.
        const MemberDesc* m = quorilinkInterface().findByName(QString::fromLatin1(r.name));
        ASSERT_TRUE(m);
        DispCall byId;
        invoke(dispatch(), m->dispid, r.args, byId);
        ASSERT_EQ(byId.status, S_OK);
        EXPECT_EQ(render(table.get()), r.expected);
        EXPECT_EQ(render(byName.result.get()), r.expected);
        EXPECT_EQ(render(byId.result.get()), r.expected);
    }
}

// Calls every member through IDispatch with DefaultArgs and requires S_OK, apart from NetDectect,
// which must raise an exception while the service is stopped.
TEST_F(AutomationMethodsTest, EveryMethodIsWired)
{
    // No method may answer "not there" or "not built"; the dialogs' prompts
    // are answered by script, and the service is stopped first so that the
    // probe fails the way it must without it.
    ScriptedPrompts prompts;
    // Installs the scripted answers for the lifetime of this scope, so that any dialog a method
    // opens is answered instead of blocking the run.
    ScopedPrompts scoped(prompts);
    int32_t v = 0;
    ASSERT_EQ(control->StopService(&v), S_OK);
    for (const MemberDesc& m : quorilinkInterface().members) {
        // DeInit is skipped in the loop and called at the end, so that every other member runs on
        // an initialized control.
        if (m.dispid == M::DeInit)
            continue; // checked last
        SCOPED_TRACE(m.name);
        DefaultArgs defaults(m);
        DispCall call;
        invoke(dispatch(), m.dispid, defaults.args, call);
        if (m.dispid == M::NetDectect) {
            EXPECT_EQ(call.status, DISP_E_EXCEPTION);
            continue;
        }
        EXPECT_EQ(call.status, S_OK) << toQString(call.excep.bstrDescription).toStdString();
        // A value comes back exactly when the member description declares a retval: methods with
        // one must fill it and methods without one must leave the result empty.
        EXPECT_EQ(call.result.type() == VT_EMPTY, m.retval() == nullptr);
        // StartService with the default argument 0 starts listening; stopping it again keeps the
        // service stopped for the members that follow, NetDectect among them.
        if (m.dispid == M::StartService) { // port 0 took an ephemeral one
            ASSERT_EQ(control->StopService(&v), S_OK);
        }
    }
    DispCall deinit;
    invoke(dispatch(), M::DeInit, {}, deinit);
    EXPECT_EQ(deinit.status, S_OK);
}

TEST(AutomationBeforeInitTest, MethodsNeedingTheEngineFailWithoutAValue)
{
    // A fresh object, not the fixture's control, so that Init has never been called on it.
    auto control = ComPtr<IQuorilink>::attach(new QuorilinkObject);
    ScriptedPrompts prompts;
    ScopedPrompts scoped(prompts);
    // These need no engine: the life cycle, the version and the SMS library.
    const std::set<DISPID> free = {M::Init, M::StartService, M::StopService, M::DeInit, M::GetVersion, M::SmsCfg};
    for (const MemberDesc& m : quorilinkInterface().members) {
        if (free.count(m.dispid))
            continue;
        SCOPED_TRACE(m.name);
        DefaultArgs defaults(m);
        DispCall call;
        invoke(control.get(), m.dispid, defaults.args, call);
        // Through dispatch the failure arrives as DISP_E_EXCEPTION, with E_FAIL and the
        // description carried in the exception info, and with no result value.
        EXPECT_EQ(call.status, DISP_E_EXCEPTION);
        EXPECT_EQ(call.excep.scode, E_FAIL);
        EXPECT_EQ(toQString(call.excep.bstrDescription), QStringLiteral("ActiveX控件未初始化"));
        EXPECT_EQ(call.result.type(), VT_EMPTY);
    }
    // Through the method table: a failed status and the value untouched.
    int32_t v = 4711;
    // Through the method table the same failure is a plain E_FAIL status, and the out value keeps
    // 4711.
    EXPECT_EQ(control->GetDTUCount(&v), E_FAIL);
    EXPECT_EQ(v, 4711);
    // Clears the error information the failed call left, so that it does not carry over into the
    // calls that follow.
    clearErrorInfo();

    BStr version;
    // GetVersion is in the free set, so it answers even without Init.
    ASSERT_EQ(control->GetVersion(version.out()), S_OK);
    EXPECT_EQ(version.toQString(), QStringLiteral("BV-Quorimax ActiveX Thread Version4.26 QNW"));
}

TEST_F(AutomationMethodsTest, NetDectectNeedsTheRunningService)
{
    DispCall running;
    // Probing the control's own port while the service runs succeeds and returns no value.
    invokeByName(dispatch(), QStringLiteral("NetDectect"), {Variant(QStringLiteral("127.0.0.1")), Variant(int32_t(port()))},
                 running);
    EXPECT_EQ(running.status, S_OK);
    EXPECT_EQ(running.result.type(), VT_EMPTY);

    int32_t v = 0;
    ASSERT_EQ(control->StopService(&v), S_OK);
    DispCall stopped;
    // Once the service is stopped the probe fails through the exception info with a failed scode
    // and a non-empty description.
    invokeByName(dispatch(), QStringLiteral("NetDectect"), {Variant(QStringLiteral("127.0.0.1")), Variant(int32_t(1))},
                 stopped);
    EXPECT_EQ(stopped.status, DISP_E_EXCEPTION);
    EXPECT_TRUE(FAILED(stopped.excep.scode));
    EXPECT_FALSE(toQString(stopped.excep.bstrDescription).isEmpty());
}

TEST_F(AutomationMethodsTest, SendingTakesThePayloadInTheDataFormat)
{
    quoritest::ScriptedTcpDtu dtu;
    // Logs the scripted DTU in, so that sends reach it; dtu.next then yields each packet it
    // received, in order.
    login(dtu);
    using Method = HRESULT (IQuorilink::*)(BSTR, BSTR*, int32_t, int32_t*);
    struct Case {
        const char* what;
        Method method;
        char type;
        int format;
        BStr buf;
        int32_t dataLen;
        int32_t expected;
        QByteArray sent;
    };
    const QByteArray gbk = Cp936::fromUnicode(u"数据");
    // Each packet is a type byte ('Z', '[' or '\\' by method) followed by the payload. Hex reads
    // digit pairs in either case, with a space as a separator, so "0A0b 1" sends 0A 0B 01 and
    // returns 3, whatever DataLen says. Binary sends the BSTR's own memory: "AB" is 4 UTF-16
    // bytes, so DataLen 10 is cut to 4. Text is converted to code page 936 and cut to DataLen. An
    // unknown format sends only the type byte and returns 0.
    Case cases[] = {
        {"hex: pairs, the length is theirs", &IQuorilink::SendData, 'Z', dfHex, BStr(u"0A0b 1"), 99, 3, hex("0A0B01")},
        {"binary: n bytes", &IQuorilink::SendData, 'Z', dfBinary, BStr::fromBytes(hex("010203")), 3, 3, hex("010203")},
        {"binary: at most the string", &IQuorilink::SendData, 'Z', dfBinary, BStr(u"AB"), 10, 4, hex("41004200")},
        {"binary: DataLen 0 is one empty chunk", &IQuorilink::SendData, 'Z', dfBinary, BStr(u"AB"), 0, 0, QByteArray()},
        {"text: code page 936", &IQuorilink::SendData, 'Z', dfText, BStr(u"数据"), 99, 4, gbk},
        {"text: cut to DataLen", &IQuorilink::SendData, 'Z', dfText, BStr(u"ABCDEF"), 2, 2, "AB"},
        {"other format: empty", &IQuorilink::SendData, 'Z', 5, BStr(u"ABCDEF"), 2, 0, QByteArray()},
        {"second port", &IQuorilink::SendData2, '[', dfHex, BStr(u"FF00"), 1, 2, hex("FF00")},
        {"third channel", &IQuorilink::SendData3, '\\', dfBinary, BStr::fromBytes(hex("7F")), 1, 1, hex("7F")},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(setFormat(c.format), S_OK);
        BSTR buf = c.buf.get();
        int32_t v = -99;
        // A pointer to member lets one loop cover SendData, SendData2 and SendData3, which share
        // this signature.
        ASSERT_EQ((control.get()->*c.method)(wideId.get(), &buf, c.dataLen, &v), S_OK);
        EXPECT_EQ(v, c.expected);
        QByteArray packet;
        ASSERT_TRUE(dtu.next(packet));
        // Comparing hex text makes a mismatch print readable bytes.
        EXPECT_EQ(packet.toHex(), (c.type + c.sent).toHex());
    }

    // A remote frame: the low byte of RemoteType, DataLen 16-bit signed.
    ASSERT_EQ(setFormat(dfHex), S_OK);
    BStr request(u"E0000102");
    BSTR buf = request.get();
    int32_t v = 0;
    // DataLen 65536 + 3 is taken as 16-bit, so it becomes 3: of the four bytes decoded from
    // "E0000102" only E0 00 01 are sent. RemoteType 0x110 contributes its low byte 0x10 as the
    // frame's first byte, and the value returned is the whole frame's length.
    ASSERT_EQ(control->RemoteSend(wideId.get(), &buf, 65536 + 3, 0x110, &v), S_OK);
    QByteArray frame;
    ASSERT_TRUE(dtu.next(frame));
    EXPECT_EQ(v, frame.size());
    EXPECT_EQ(uint8_t(frame[0]), 0x10);
    EXPECT_TRUE(frame.endsWith(hex("E00001"))) << frame.toHex().toStdString();
}

// SendData2 stores a payload that starts with "ADDR=" or "INFO=" and returns 0. For example,
// "INFO=pump room" with DataLen 9 keeps 9 bytes, "INFO=pump", and stores "pump". Hex payloads are
// decoded before the prefix is checked, and DataLen 0 there keeps everything.
TEST_F(AutomationMethodsTest, SendData2StoresAddressAndInfoTextsInsteadOfSending)
{
    // The DTU is offline: a send would answer -2.
    struct Case {
        int format;
        BStr buf;
        int32_t dataLen;
        // A pointer to data member selects which channel field each case checks.
        QByteArray TDTUChannel::*field;
        QByteArray stored;
    };
    Case cases[] = {
        {dfText, BStr(u"ADDR=3号楼"), 11, &TDTUChannel::AddrText, Cp936::fromUnicode(u"3号楼")},
        {dfText, BStr(u"INFO=pump room"), 9, &TDTUChannel::InfoText, "pump"},
        {dfHex, BStr(u"414444523D3132"), 0, &TDTUChannel::AddrText, "12"},
        {dfBinary, BStr::fromBytes("INFO=ab"), 7, &TDTUChannel::InfoText, "ab"},
    };
    for (Case& c : cases) {
        ASSERT_EQ(setFormat(c.format), S_OK);
        BSTR buf = c.buf.get();
        int32_t v = -99;
        ASSERT_EQ(control->SendData2(wideId.get(), &buf, c.dataLen, &v), S_OK);
        EXPECT_EQ(v, 0);
        EXPECT_EQ(channel().*c.field, c.stored);
    }
}

TEST_F(AutomationMethodsTest, ReadDataWritesThePendingPacketIntoTheHostsString)
{
    struct Case {
        const char* what;
        int format;
        std::optional<QByteArray> pending;
        int32_t dataLen;
        BStr buf;
        QByteArray memoryAfter;
    };
    // Binary writes into the host's existing string memory: the first DataLen bytes and never past
    // its byte length, with DataLen taken as 16-bit, so 65537 writes one byte. -1 or no pending
    // packet replaces the string with an empty one. Text and hex allocate a new string. An unknown
    // format leaves the string alone but still takes the packet.
    Case cases[] = {
        {"binary: the first DataLen bytes, in place", dfBinary, hex("0102030405"), 2, BStr::fromBytes(hex("AAAAAAAA")),
         hex("0102AAAA")},
        {"binary: never beyond the host's string", dfBinary, hex("0102030405"), 5, BStr::fromBytes(hex("AAAA")),
         hex("0102")},
        {"binary: DataLen is 16-bit", dfBinary, hex("0102030405"), 65536 + 1, BStr::fromBytes(hex("AAAA")), hex("01AA")},
        {"binary: nothing taken gives an empty string", dfBinary, hex("0102"), -1, BStr::fromBytes(hex("AAAA")),
         QByteArray()},
        {"binary: nothing pending gives an empty string", dfBinary, std::nullopt, 4, BStr::fromBytes(hex("AAAA")),
         QByteArray()},
        {"text: a new string", dfText, Cp936::fromUnicode(u"温度"), 100, BStr(u"x"), BStr(u"温度").bytes()},
        {"hex: a new string", dfHex, hex("01ABFF"), 100, BStr(u"x"), BStr(u"01ABFF").bytes()},
        {"hex: nothing pending gives an empty string", dfHex, std::nullopt, 100, BStr(u"x"), QByteArray()},
        {"other format: untouched, the packet taken all the same", 9, hex("0102"), 100, BStr(u"x"), BStr(u"x").bytes()},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(setFormat(c.format), S_OK);
        // Setting PendingData directly stands in for an arrived packet; std::nullopt means nothing
        // is pending.
        channel().PendingData = c.pending;
        // release hands ownership to buf, because ReadData may free it and put a new string in its
        // place; whatever buf holds afterwards is freed below.
        BSTR buf = c.buf.release();
        int32_t v = -99;
        ASSERT_EQ(control->ReadData(wideId.get(), &buf, c.dataLen, &v), S_OK);
        EXPECT_EQ(v, 0);
        EXPECT_EQ(bytesOf(buf).toHex(), c.memoryAfter.toHex());
        SysFreeString(buf);
        // GetDataLen is 0 after every case, so each read took the packet, whatever the format or
        // DataLen.
        ASSERT_EQ(control->GetDataLen(wideId.get(), &v), S_OK);
        EXPECT_EQ(v, 0);
    }

    const BStr unknown(u"XYZ00009");
    BStr kept(u"kept");
    BSTR buf = kept.get();
    int32_t v = 0;
    // For an unknown id ReadData returns -1 and leaves both the host's pointer and its contents as
    // they were.
    ASSERT_EQ(control->ReadData(unknown.get(), &buf, 4, &v), S_OK);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(buf, kept.get());
    EXPECT_EQ(kept.toQString(), QStringLiteral("kept"));
}

TEST_F(AutomationMethodsTest, RemoteReadAndCfgReadResultTakeTheStoredReply)
{
    using Read = HRESULT (*)(IQuorilink*, BSTR, BSTR*, int32_t);
    // Each reader checks that the out value is 0, so the cases only compare the memory and the
    // stored reply.
    const Read remoteRead16 = [](IQuorilink* c, BSTR id, BSTR* b, int32_t n) {
        int32_t v = -99;
        const HRESULT hr = c->RemoteRead(id, b, n, 16, &v);
        EXPECT_EQ(v, 0);
        return hr;
    };
    const Read remoteRead6 = [](IQuorilink* c, BSTR id, BSTR* b, int32_t n) {
        int32_t v = -99;
        const HRESULT hr = c->RemoteRead(id, b, n, 6, &v);
        EXPECT_EQ(v, 0);
        return hr;
    };
    const Read cfgRead = [](IQuorilink* c, BSTR id, BSTR* b, int32_t n) {
        int32_t v = -99;
        const HRESULT hr = c->CfgReadResult(id, b, n, &v);
        EXPECT_EQ(v, 0);
        return hr;
    };
    struct Case {
        const char* what;
        Read read;
        int format;
        QByteArray stored;
        int32_t dataLen;
        BStr buf;
        QByteArray memoryAfter;
        QByteArray storedAfter;
    };
    // RemoteRead with type 16 writes binary in place, E0 00 into AA AA AA giving E0 00 AA, or a
    // new hex string, and clears the stored reply. With nothing stored, binary leaves the buffer
    // alone while text writes an empty string. Type 6 writes an empty string and keeps the reply.
    // CfgReadResult writes raw bytes in place even in hex format.
    Case cases[] = {
        {"binary in place", remoteRead16, dfBinary, hex("E00001"), 2, BStr::fromBytes(hex("AAAAAA")), hex("E000AA"),
         QByteArray()},
        {"hex as a new string", remoteRead16, dfHex, hex("E00001"), 100, BStr(u"x"), BStr(u"E00001").bytes(),
         QByteArray()},
        {"nothing stored: nothing written in binary", remoteRead16, dfBinary, QByteArray(), 4, BStr::fromBytes(hex("AAAA")),
         hex("AAAA"), QByteArray()},
        {"nothing stored: an empty string as text", remoteRead16, dfText, QByteArray(), 4, BStr(u"x"), QByteArray(),
         QByteArray()},
        {"type 6 takes nothing", remoteRead6, dfHex, hex("E00001"), 100, BStr(u"x"), QByteArray(), hex("E00001")},
        {"configuration result raw whatever the format", cfgRead, dfHex, hex("E00001"), 3,
         BStr::fromBytes(hex("AAAAAAAA")), hex("E00001AA"), QByteArray()},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(setFormat(c.format), S_OK);
        // The stored reply is set directly, so each case starts from known contents.
        channel().Extras().ConfigReply = c.stored;
        BSTR buf = c.buf.release();
        ASSERT_EQ(c.read(control.get(), wideId.get(), &buf, c.dataLen), S_OK);
        EXPECT_EQ(bytesOf(buf).toHex(), c.memoryAfter.toHex());
        EXPECT_EQ(channel().Extras().ConfigReply.toHex(), c.storedAfter.toHex());
        SysFreeString(buf);
    }
    int32_t len = -99;
    // The last case cleared the reply, so the remote length for type 6 reads 0.
    ASSERT_EQ(control->GetRemoteLen(wideId.get(), 6, &len), S_OK);
    EXPECT_EQ(len, 0);
}

TEST_F(AutomationMethodsTest, SetUserInfoByType)
{
    // The data format does not matter: raw bytes, or text for the page.
    ASSERT_EQ(setFormat(dfHex), S_OK);
    struct Case {
        int32_t type;
        BStr buf;
        int32_t dataLen;
        int32_t expected; // INT32_MIN: no value written
        // A function returning a reference, because UserPage sits behind Extras() and cannot be
        // reached by a plain pointer to member.
        QByteArray& (*field)(TDTUChannel&);
        QByteArray stored;
    };
    // Type 0 cuts "Room 5" to DataLen 4, giving "Room". Type 1 stores "pump" although DataLen is
    // 99. Type 2 stores the whole page in code page 936 and ignores DataLen 1. Type 5 returns 0
    // and stores nothing. Type 11 writes no value at all.
    Case cases[] = {
        {0, BStr::fromBytes("Room 5"), 4, 0, [](TDTUChannel& d) -> QByteArray& { return d.AddrText; }, "Room"},
        {1, BStr::fromBytes("pump"), 99, 0, [](TDTUChannel& d) -> QByteArray& { return d.InfoText; }, "pump"},
        {2, BStr(u"<b>站</b>"), 1, 0, [](TDTUChannel& d) -> QByteArray& { return d.Extras().UserPage; },
         Cp936::fromUnicode(u"<b>站</b>")},
        {5, BStr::fromBytes("zzzz"), 4, 0, nullptr, QByteArray()},
        {11, BStr::fromBytes("zzzz"), 4, INT32_MIN, nullptr, QByteArray()},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.type);
        BSTR buf = c.buf.get();
        int32_t v = INT32_MIN;
        ASSERT_EQ(control->SetUserInfo(wideId.get(), c.type, &buf, c.dataLen, &v), S_OK);
        EXPECT_EQ(v, c.expected);
        if (c.field) {
            EXPECT_EQ(c.field(channel()), c.stored);
        }
    }
    // Types 5 and 11 stored nothing.
    EXPECT_EQ(channel().AddrText, "Room");
    EXPECT_EQ(channel().InfoText, "pump");

    const BStr unknown(u"XYZ00009");
    BStr text(u"x");
    BSTR buf = text.get();
    int32_t v = 0;
    // An unknown id returns -3, as in the first test.
    ASSERT_EQ(control->SetUserInfo(unknown.get(), 0, &buf, 2, &v), S_OK);
    EXPECT_EQ(v, -3);
}

TEST_F(AutomationMethodsTest, PingDTUUsesAQuarterOfTheTimeOut)
{
    quoritest::ScriptedTcpDtu dtu;
    login(dtu);
    // PingSeconds is a quarter of TimeOut with a floor of 1: 10 gives 2 and 40 gives 10, while 3
    // would give 0 and is raised to 1, as are 0 and -20.
    const std::pair<int32_t, int32_t> cases[] = {{3, 1}, {4, 1}, {10, 2}, {40, 10}, {0, 1}, {-20, 1}};
    for (const auto& [timeOut, seconds] : cases) {
        int32_t v = -99;
        ASSERT_EQ(control->PingDTU(wideId.get(), timeOut, &v), S_OK);
        EXPECT_EQ(v, 0);
        EXPECT_EQ(channel().PingSeconds, seconds) << timeOut;
    }
}

TEST_F(AutomationMethodsTest, GetDTUInfoThroughDispatchFillsTheOutArguments)
{
    quoritest::ScriptedTcpDtu dtu;
    login(dtu);
    // The host's storage: six strings and five numbers, passed by reference.
    struct Outs {
        // Numbers start at 77, so that any number a call leaves unwritten shows up in the checks
        // below.
        BSTR texts[6] = {};
        int32_t numbers[5] = {77, 77, 77, 77, 77};
        ~Outs()
        {
            for (BSTR t : texts)
                SysFreeString(t);
        }
        QString text(int i) const { return toQString(texts[i]); }
    };
    auto call = [&](const QString& who, Outs& o, DispCall& result) {
        // The arguments are the id, then strings and numbers in the method's mixed order: three
        // texts, a number, a text, a number, two texts and three numbers, mapped onto the texts
        // and numbers arrays by index.
        invokeByName(dispatch(), QStringLiteral("GetDTUInfo"),
                     {Variant(who), Variant::byRef(&o.texts[0]), Variant::byRef(&o.texts[1]),
                      Variant::byRef(&o.texts[2]), Variant::byRef(&o.numbers[0]), Variant::byRef(&o.texts[3]),
                      Variant::byRef(&o.numbers[1]), Variant::byRef(&o.texts[4]), Variant::byRef(&o.texts[5]),
                      Variant::byRef(&o.numbers[2]), Variant::byRef(&o.numbers[3]), Variant::byRef(&o.numbers[4])},
                     result);
    };
    // Out arguments carry nothing in: whatever the host's storage holds
    // (here rubbish) is neither read nor freed.
    Outs known;
    for (int i = 0; i < 6; ++i)
        known.texts[i] = reinterpret_cast<BSTR>(uintptr_t(0xdead0000u + 0x10u * unsigned(i)));
    DispCall first;
    call(QStringLiteral("ABC00001"), known, first);
    ASSERT_EQ(first.status, S_OK);
    EXPECT_EQ(render(first.result.get()), "i4 0");
    EXPECT_EQ(known.text(0), QStringLiteral("13800000000"));
    EXPECT_EQ(known.text(1), QStringLiteral("TCP Ver="));
    EXPECT_EQ(known.text(2), QStringLiteral("127.0.0.1"));
    // The port must match the channel's PeerPort, and numbers[2] must match the online state.
    EXPECT_EQ(known.numbers[0], channel().PeerPort);
    EXPECT_EQ(known.text(3), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(known.numbers[1], 5001);
    EXPECT_FALSE(known.text(4).isEmpty());
    EXPECT_EQ(known.numbers[2], int32_t(csOnline));

    // Unknown: new empty texts, the numbers not written. The host's strings
    // that were in the outputs are still its own, whole.
    BStr stillUsed[6];
    Outs unknown;
    for (int i = 0; i < 6; ++i) {
        stillUsed[i] = BStr(QStringLiteral("old %1").arg(i));
        // The outputs point at strings that stillUsed owns; after the call each output must hold a
        // different, newly allocated empty string, so that Outs and stillUsed each free only their
        // own strings.
        unknown.texts[i] = stillUsed[i].get();
    }
    DispCall second;
    call(QStringLiteral("XYZ00009"), unknown, second);
    ASSERT_EQ(second.status, S_OK);
    EXPECT_EQ(render(second.result.get()), "i4 -1");
    for (int i = 0; i < 6; ++i) {
        EXPECT_NE(unknown.texts[i], stillUsed[i].get());
        EXPECT_EQ(SysStringLen(unknown.texts[i]), 0u);
        EXPECT_EQ(toQString(stillUsed[i].get()), QStringLiteral("old %1").arg(i));
    }
    // For an unknown id no number is written, so all five keep 77.
    for (int32_t n : unknown.numbers)
        EXPECT_EQ(n, 77);
}
