/*
 * Turns engine events into calls on the control's connected event sinks, each argument a VARIANT.
 * An ID string and a binary payload buffer are lent to sinks and reused from one event to the
 * next, so most events allocate nothing. depth_ counts fires in progress, so an event raised from
 * inside a sink's handler gets new strings and leaves the lent ones untouched. Strings made for a
 * single event are held in local BStr objects that outlive the fire call. Every event returns at
 * once when no sink is connected.
 */
#include "engine/automation/QuorilinkEventFirer.h"
#include "engine/automation/DataFormats.h"
#include "engine/automation/QuorilinkTypeLib.h"

#include "engine/DataCenter.h"
#include "engine/Quorilink.h"

#include "platform/codec/Cp936.h"
#include "platform/com/ConnectionPoint.h"

#include <algorithm>
#include <cstring>
#include <optional>

using qcom::BStr;
using qcom::VARIANT;
using qcom::Variant;
namespace E = QuorilinkEventId;

namespace {

// The count is cut to 32 bits.
VARIANT number(qsizetype n)
{
    VARIANT v;
    v.vt = qcom::VT_I4;
    v.lVal = int32_t(n);
    return v;
}

// The VARIANT only points at `s` and takes no ownership, so whoever holds `s` must keep it alive
// until the fire call returns.
VARIANT string(qcom::BSTR s)
{
    VARIANT v;
    v.vt = qcom::VT_BSTR;
    v.bstrVal = s;
    return v;
}

// Whether a string still holds this text (a host may have written into
// what it was lent).
bool holds(qcom::BSTR s, const QString& text)
{
    // The length and every UTF-16 unit must match; a null string never holds anything.
    return s && qcom::SysStringLen(s) == uint32_t(text.size())
        && std::memcmp(s, text.utf16(), size_t(text.size()) * 2) == 0;
}

// Code page 936 text of `bytes` into `text`; an ASCII text (any ID a fleet
// uses) in the memory `text` already has.
void toText(const QByteArray& bytes, QString& text)
{
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii) {
        text = Cp936::toUnicode(bytes);
        return;
    }
    // Each byte becomes one character. For example, "A1" resizes the text to 2 and writes 'A' and
    // '1', so memory is reused when the capacity suffices.
    text.resize(bytes.size());
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(uchar(bytes[i]));
}

} // namespace

bool QuorilinkEventFirer::listening() const { return point_.hasSinks(); }

int QuorilinkEventFirer::dataFormat() const
{
    // Without an engine, payloads go out as binary.
    const TDataCenter* engine = control_.engine();
    return engine ? engine->DataFormat : dfBinary;
}

void QuorilinkEventFirer::fire(qcom::DISPID dispid, std::initializer_list<VARIANT> args)
{
    fire(dispid, args.begin(), args.size());
}

void QuorilinkEventFirer::fire(qcom::DISPID dispid, const VARIANT* args, size_t count)
{
    // The depth stays raised while sinks run, so a sink that makes the control fire again sees
    // depth_ > 0. The nested event then makes its own strings instead of refilling buffers the
    // outer event's arguments still point at.
    ++depth_;
    point_.fireValues(dispid, args, count);
    --depth_;
}

void QuorilinkEventFirer::fireWithId(qcom::DISPID dispid, const QByteArray& id, std::initializer_list<int32_t> numbers)
{
    if (!listening())
        return;
    BStr own;
    // One slot holds the ID and three hold numbers; callers pass at most three numbers, as OnEXPIO
    // does.
    constexpr size_t kMaxArgs = 4;
    VARIANT args[kMaxArgs];
    size_t n = 0;
    args[n++] = idText(id, own);
    for (int32_t number : numbers)
        args[n++] = ::number(number);
    fire(dispid, args, n);
}

VARIANT QuorilinkEventFirer::idText(const QByteArray& id, BStr& own)
{
    // The lent string is handed out again only for the same ID, and only while the host has not
    // overwritten its text.
    if (lentIdString_ && id == lentId_ && holds(lentIdString_, lentIdText_))
        return string(lentIdString_);
    if (depth_ > 0) {
        // In a nested fire, the lent string may be an argument of the outer event, so a new string
        // is made and freed when the caller's `own` goes.
        own = BStr(Cp936::toUnicode(id)); // IDs are code page 936 bytes
        return string(own.get());
    }
    // The text is kept to check the lent string against; refilling the
    // buffer and the text reuse their memory.
    lentId_ = id;
    toText(id, lentIdText_);
    lentIdString_ = idBuffer_.fill(reinterpret_cast<const char*>(lentIdText_.utf16()),
                                   uint32_t(lentIdText_.size()) * 2);
    // When the buffer gives no string, an owned copy of the same text is used instead.
    if (!lentIdString_) {
        own = BStr(lentIdText_);
        return string(own.get());
    }
    return string(lentIdString_);
}

bool QuorilinkEventFirer::payloadText(const QByteArray& payload, int format, BStr& own, VARIANT& out)
{
    // Packets are small; an image is not kept in the buffer after it.
    constexpr qsizetype kLentPayload = 4096;
    // Only a top-level binary payload of at most 4096 bytes is lent. Larger ones, such as images,
    // and every nested one get a new string.
    if (format == dfBinary && depth_ == 0 && payload.size() <= kLentPayload) {
        // n characters hold 2n bytes: the payload fills the first half and
        // the rest is zero.
        const auto n = uint32_t(payload.size());
        if (qcom::BSTR lent = payloadBuffer_.fill(payload.constData(), n, n)) {
            out = string(lent);
            return true;
        }
    }
    std::optional<BStr> form = DataFormats::payloadOut(payload, format);
    // Any format but the three known ones gives nothing, and the event is not fired.
    if (!form)
        return false;
    own = std::move(*form);
    out = string(own.get());
    return true;
}

void QuorilinkEventFirer::firePayload(qcom::DISPID dispid, const QByteArray& id,
                                      std::initializer_list<int32_t> numbers, const QByteArray& payload, int format)
{
    if (!listening())
        return;
    BStr ownId;
    BStr ownPayload;
    constexpr size_t kMaxArgs = 6;
    VARIANT args[kMaxArgs];
    size_t n = 0;
    // The payload is prepared first, in the last slot, so an unknown format ends the event before
    // any ID string is made. It is then copied in after the numbers. For example, OnEXPComData
    // fires ID, comId, length and payload, giving n = 4.
    if (!payloadText(payload, format, ownPayload, args[kMaxArgs - 1]))
        return;
    args[n++] = idText(id, ownId);
    for (int32_t number : numbers)
        args[n++] = ::number(number);
    // Both slots point at the same string, which ownPayload or the lent buffer keeps alive; the
    // copy duplicates no memory.
    args[n++] = args[kMaxArgs - 1];
    fire(dispid, args, n);
}

void QuorilinkEventFirer::OnDTUData(const QByteArray& id, int dataLen)
{
    fireWithId(E::OnDTUData, id, {dataLen});
}

void QuorilinkEventFirer::OnDTULogin(const QByteArray& id, const QByteArray& pwd, int status)
{
    if (!listening())
        return;
    BStr own;
    // The password is always a new string; only IDs use the lent buffer.
    const Variant password(DataFormats::textOut(pwd));
    fire(E::OnDTULogin, {idText(id, own), password.get(), number(status)});
}

void QuorilinkEventFirer::OnDTULogout(const QByteArray& id)
{
    fireWithId(E::OnDTULogout, id, {});
}

void QuorilinkEventFirer::OnSysError(int code, const QString& message, const QByteArray& id)
{
    if (!listening())
        return;
    BStr own;
    const Variant text(message);
    fire(E::OnSysError, {number(code), text.get(), idText(id, own)});
}

void QuorilinkEventFirer::OnDTUDisconnect(const QByteArray& id)
{
    fireWithId(E::OnDTUDisconnect, id, {});
}

void QuorilinkEventFirer::OnDTUBeat(const QByteArray& id)
{
    fireWithId(E::OnDTUBeat, id, {});
}

void QuorilinkEventFirer::OnDTURemote(const QByteArray& id, int dataLen, int remoteType)
{
    fireWithId(E::OnDTURemote, id, {dataLen, remoteType});
}

void QuorilinkEventFirer::OnDTUDataX(const QByteArray& id, const QByteArray& data)
{
    firePayload(E::OnDTUDataX, id, {int32_t(data.size())}, data, dataFormat());
}

void QuorilinkEventFirer::OnDTURemoteX(const QByteArray& id, int remoteType, const QByteArray& data)
{
    firePayload(E::OnDTURemoteX, id, {int32_t(data.size()), remoteType}, data, dataFormat());
}

void QuorilinkEventFirer::OnDTUAlarm(const QByteArray& id, int alarmCode)
{
    fireWithId(E::OnDTUAlarm, id, {alarmCode});
}

void QuorilinkEventFirer::OnEXPComCtr(const QByteArray& id, int status)
{
    fireWithId(E::OnEXPComCtr, id, {status});
}

void QuorilinkEventFirer::OnEXPComData(const QByteArray& id, int comId, const QByteArray& data)
{
    firePayload(E::OnEXPComData, id, {comId, int32_t(data.size())}, data, dataFormat());
}

void QuorilinkEventFirer::OnEXPIO(const QByteArray& id, int operMode, int operMap, int ioData)
{
    fireWithId(E::OnEXPIO, id, {operMode, operMap, ioData});
}

void QuorilinkEventFirer::OnEXPDTUDown(const QByteArray& id, int status)
{
    fireWithId(E::OnEXPDTUDown, id, {status});
}

void QuorilinkEventFirer::OnDTUData2(const QByteArray& id, int dataLen)
{
    fireWithId(E::OnDTUData2, id, {dataLen});
}

void QuorilinkEventFirer::OnDTUDataX2(const QByteArray& id, const QByteArray& data)
{
    firePayload(E::OnDTUDataX2, id, {int32_t(data.size())}, data, dataFormat());
}

void QuorilinkEventFirer::OnPingResult(const QByteArray& id, int result)
{
    fireWithId(E::OnPingResult, id, {result});
}

void QuorilinkEventFirer::OnDTUTemp(const QByteArray& id, const QByteArray& temp)
{
    // The temperature bytes raw, whatever the data format.
    firePayload(E::OnDTUTemp, id, {}, temp, dfBinary);
}

void QuorilinkEventFirer::OnCfgReturn(const QByteArray& id, int dataLen)
{
    fireWithId(E::OnCfgReturn, id, {dataLen});
}

void QuorilinkEventFirer::OnADValue(const QByteArray& id, int channel, int intValue, double voltage, double current)
{
    if (!listening())
        return;
    BStr own;
    // The voltage and current are temporaries that live until the end of this full expression,
    // which includes the fire call.
    fire(E::OnADValue,
         {idText(id, own), number(channel), number(intValue), Variant(voltage).get(), Variant(current).get()});
}

void QuorilinkEventFirer::OnDIAlarm(const QByteArray& id, int channel, int diValue, const QString& alarmTime)
{
    if (!listening())
        return;
    BStr own;
    const Variant time(alarmTime);
    fire(E::OnDIAlarm, {idText(id, own), number(channel), number(diValue), time.get()});
}

void QuorilinkEventFirer::OnDTUData3(const QByteArray& id, int dataLen)
{
    fireWithId(E::OnDTUData3, id, {dataLen});
}

void QuorilinkEventFirer::OnDTUDataX3(const QByteArray& id, const QByteArray& data)
{
    firePayload(E::OnDTUDataX3, id, {int32_t(data.size())}, data, dataFormat());
}

void QuorilinkEventFirer::OnTcpSniff(int status)
{
    if (!listening())
        return;
    fire(E::OnTcpSniff, {number(status)});
}

void QuorilinkEventFirer::OnUdpSniff(int status)
{
    if (!listening())
        return;
    fire(E::OnUdpSniff, {number(status)});
}

void QuorilinkEventFirer::OnExInfo(const QByteArray& id, const QByteArray& data)
{
    // Extra information follows the host's data format, unlike the temperature and image events,
    // which are always raw.
    firePayload(E::OnExInfo, id, {}, data, dataFormat());
}

void QuorilinkEventFirer::OnJPGDataX(const QByteArray& id, const QByteArray& jpeg)
{
    // The image raw, whatever the data format; its length is an argument.
    firePayload(E::OnJPGDataX, id, {int32_t(jpeg.size())}, jpeg, dfBinary);
}

void QuorilinkEventFirer::OnUserClick(const QByteArray& id, const QByteArray& request)
{
    if (!listening())
        return;
    BStr own;
    // The request text goes out as code page 936 text regardless of the data format.
    const Variant text(DataFormats::textOut(request));
    fire(E::OnUserClick, {idText(id, own), text.get()});
}
