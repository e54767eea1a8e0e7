/*
 * Keeps, per event name, a list of steps and a remaining count, filled by {"on":...} requests and
 * used up when run is called for that event. handle checks every part of a request before it
 * touches the table, so a bad request leaves any earlier reaction in place, and an empty step list
 * removes the reaction. run lowers the count, and may erase the entry, before any step runs. Each
 * step then either spins a timed nested loop or calls the control by name, with "$N" placeholders
 * replaced by the event's arguments re-encoded as exact bytes.
 */
#include "Reactions.h"
#include "Calls.h"
#include "JsonVariants.h"

#include "engine/automation/QuorilinkTypeLib.h"

#include "platform/codec/Hex.h"

#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <optional>

using namespace qcom;
using quoriscript::writeLine;

namespace {

void writeError(const QString& text)
{
    writeLine({{QStringLiteral("error"), text}});
}

// A whole number from `min` up, or nothing.
std::optional<int> wholeNumber(const QJsonValue& v, int min)
{
    // A non-number gives NaN, which fails every comparison. The floor test rejects fractions, so
    // 2.5 fails while 3.0 gives 3, and the 1e9 cap keeps the cast to int in range.
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || d != std::floor(d) || d < min || d > 1e9)
        return std::nullopt;
    return int(d);
}

// Why a step cannot run, or empty when it can.
QString checkStep(const QJsonValue& step)
{
    const QJsonObject o = step.toObject();
    // toObject of a non-object yields an empty object, so this one test rejects both non-objects
    // and {}.
    if (!step.isObject() || o.size() == 0)
        return QStringLiteral("a step is {\"call\":NAME,\"args\":[...]} or {\"loop_ms\":M}");
    // A loop step must carry nothing else, so {"loop_ms":5,"call":"X"} is refused instead of
    // half-run.
    if (o.contains(QStringLiteral("loop_ms"))) {
        // The optional is tested for presence, not value, so {"loop_ms":0} passes as a zero-length
        // loop.
        if (o.size() != 1 || !wholeNumber(o.value(QStringLiteral("loop_ms")), 0))
            return QStringLiteral("\"loop_ms\" takes a number of milliseconds");
        return {};
    }
    if (!o.value(QStringLiteral("call")).isString())
        return QStringLiteral("a step is {\"call\":NAME,\"args\":[...]} or {\"loop_ms\":M}");
    const QJsonValue args = o.value(QStringLiteral("args"));
    // A missing "args" is allowed and later reads as an empty array.
    if (!args.isUndefined() && !args.isArray())
        return QStringLiteral("\"args\" takes an array");
    return {};
}

// An event's argument in the script's argument form: a string as its exact
// memory, so that the call gets the very bytes the event carried.
QJsonValue asArgument(const VARIANT& v)
{
    // A by-reference VARIANT holding a VARIANT is read through once; when pvarVal is null, v
    // itself is used.
    const VARIANT& value = (v.vt & VT_BYREF) && (v.vt & VT_TYPEMASK) == VT_VARIANT && v.pvarVal ? *v.pvarVal : v;
    if ((value.vt & VT_TYPEMASK) == VT_BSTR) {
        const BSTR s = (value.vt & VT_BYREF) ? *value.pbstrVal : value.bstrVal;
        // The {"bytes":HEX} form is what fromJson turns back into a string with exactly this
        // memory, so the call gets the event's bytes rather than a UTF-8 round trip of them.
        return QJsonObject{{QStringLiteral("bytes"), BytesToHex(bytesOf(s))}};
    }
    return quoriscript::toJson(value);
}

// "$N" stands for argument N of the event; anything else is itself.
QJsonArray substitute(const QJsonArray& args, const VARIANT* eventArgs, int count)
{
    QJsonArray out;
    for (const QJsonValue& a : args) {
        const QString text = a.toString();
        bool ok = false;
        // "$1" gives 1. "$x" and a lone "$" fail toInt and stay as they are. "$-1" parses to -1,
        // which the range check rejects. Non-strings get -1.
        const int n = a.isString() && text.startsWith(u'$') ? text.mid(1).toInt(&ok) : -1;
        // An index at or past count, such as "$3" for a two-argument event, passes through as the
        // literal string.
        out.append(ok && n >= 0 && n < count ? asArgument(eventArgs[n]) : a);
    }
    return out;
}

} // namespace

void Reactions::handle(const QJsonObject& request)
{
    const QJsonValue on = request.value(QStringLiteral("on"));
    const QJsonValue steps = request.value(QStringLiteral("do"));
    // The table is keyed by the name the events interface records, taken from the match, not by
    // the script's own spelling.
    if (!on.isString() || !quorilinkEventsInterface().findByName(on.toString())) {
        writeError(QStringLiteral("\"on\" takes the name of an event"));
        return;
    }
    const QString event = QString::fromLatin1(quorilinkEventsInterface().findByName(on.toString())->name);
    if (!steps.isArray()) {
        writeError(QStringLiteral("\"do\" takes an array of steps"));
        return;
    }
    // When "times" is present it must be a whole number from 1, so 0 or 2.5 is an error.
    std::optional<int> times = 1;
    if (request.contains(QStringLiteral("times")))
        times = wholeNumber(request.value(QStringLiteral("times")), 1);
    if (!times) {
        writeError(QStringLiteral("\"times\" takes a number from 1"));
        return;
    }
    // Every step is checked before any change, so one bad step refuses the whole request and
    // leaves an existing reaction untouched.
    for (const QJsonValue& step : steps.toArray()) {
        if (const QString why = checkStep(step); !why.isEmpty()) {
            writeError(why);
            return;
        }
    }
    // An empty list removes the reaction, even when none exists, and reports times 0. "times" has
    // still been checked by this point.
    if (steps.toArray().isEmpty()) {
        reactions_.remove(event);
        writeLine({{QStringLiteral("on"), event}, {QStringLiteral("times"), 0}});
        return;
    }
    // insert replaces any earlier reaction for the same event and resets its count.
    reactions_.insert(event, {steps.toArray(), *times});
    writeLine({{QStringLiteral("on"), event}, {QStringLiteral("times"), *times}});
}

void Reactions::run(const QString& event, const VARIANT* args, int count)
{
    const auto it = reactions_.find(event);
    if (it == reactions_.end())
        return;
    // Counted before the steps run: the same event fired inside them is
    // one of the next times too.
    const QJsonArray steps = it->steps;
    // With times 1 the entry is erased here, so the same event fired by one of its own steps finds
    // no reaction.
    if (--it->times <= 0)
        reactions_.erase(it);
    for (const QJsonValue& step : steps) {
        const QJsonObject o = step.toObject();
        if (o.contains(QStringLiteral("loop_ms"))) {
            // As a modal box keeps the loop running while it waits.
            QEventLoop loop;
            // The value was checked as a whole number up to 1e9, so toInt holds it. The timer's
            // context is the loop, so it cannot fire after the loop is gone.
            QTimer::singleShot(o.value(QStringLiteral("loop_ms")).toInt(), &loop, &QEventLoop::quit);
            loop.exec();
            continue;
        }
        // The substituted arguments go to the same by-name call a plain call line uses; "in" is
        // put first so the line reads {"in":EVENT,...}.
        quoriscript::Members answer = quoriscript::callByName(
            control_, o.value(QStringLiteral("call")), substitute(o.value(QStringLiteral("args")).toArray(), args, count));
        answer.prepend({QStringLiteral("in"), event});
        writeLine(answer);
    }
}
