/*
 * Converts between script JSON and dispatch VARIANTs, and prints the script host's answer lines.
 * fromJson turns each script argument into a VARIANT; toJson reads values back, following
 * by-reference pointers. writeLine prints one compact JSON object per line on standard output.
 */
#include "JsonVariants.h"

#include "platform/codec/Hex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace qcom;

namespace quoriscript {

// Gives both the text and the string's own bytes as hex, so a test can check the exact bytes as
// well as the text.
QJsonObject wideString(BSTR s)
{
    return QJsonObject{{QStringLiteral("text"), toQString(s)}, {QStringLiteral("hex"), BytesToHex(bytesOf(s))}};
}

QJsonValue toJson(const VARIANT& v)
{
    const bool byRef = (v.vt & VT_BYREF) != 0;
    switch (v.vt & VT_TYPEMASK) {
    case VT_I2: return byRef ? *v.piVal : v.iVal;
    case VT_I4: return byRef ? *v.plVal : v.lVal;
    case VT_R8: return byRef ? *v.pdblVal : v.dblVal;
    case VT_BOOL: return (byRef ? *v.pboolVal : v.boolVal) != VARIANT_FALSE;
    case VT_BSTR: return wideString(byRef ? *v.pbstrVal : v.bstrVal);
    // A VARIANT-typed value is read only through its reference; a by-value VT_VARIANT, and any
    // type not listed, gives null.
    case VT_VARIANT: return byRef && v.pvarVal ? toJson(*v.pvarVal) : QJsonValue();
    default: return QJsonValue();
    }
}

namespace {

bool stringFrom(const QJsonObject& o, VARIANT& out, QString& error)
{
    // An object such as {"bytes":"4142"} gives a string holding those two bytes; an object with a
    // second member is refused.
    if (o.size() != 1) {
        error = QStringLiteral("an argument object holds exactly one of \"bytes\" or \"buf\"");
        return false;
    }
    if (o.contains(QStringLiteral("bytes"))) {
        static const QRegularExpression hexPairs(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
        const QJsonValue hex = o.value(QStringLiteral("bytes"));
        if (!hex.isString() || !hexPairs.match(hex.toString()).hasMatch()) {
            error = QStringLiteral("\"bytes\" takes hex text of whole bytes");
            return false;
        }
        out.vt = VT_BSTR;
        out.bstrVal = allocBStrBytes(QByteArray::fromHex(hex.toString().toLatin1()));
        return true;
    }
    if (o.contains(QStringLiteral("buf"))) {
        const double n = o.value(QStringLiteral("buf")).toDouble(-1);
        if (n < 0 || n > 1 << 24 || n != std::floor(n)) {
            error = QStringLiteral("\"buf\" takes a number of characters");
            return false;
        }
        out.vt = VT_BSTR;
        out.bstrVal = SysAllocStringLen(nullptr, uint32_t(n));
        return true;
    }
    error = QStringLiteral("an argument object holds \"bytes\" or \"buf\"");
    return false;
}

} // namespace

bool fromJson(const QJsonValue& json, VARIANT& out, QString& error)
{
    // Reset first, so a failed conversion leaves an empty VARIANT.
    out = VARIANT{};
    switch (json.type()) {
    case QJsonValue::String:
        out.vt = VT_BSTR;
        out.bstrVal = allocBStr(json.toString());
        return true;
    case QJsonValue::Double: {
        const double d = json.toDouble();
        // 7 becomes VT_I4; 7.5 and 3000000000 (past the 32-bit range) stay doubles.
        if (d == std::floor(d) && d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max()) {
            out.vt = VT_I4;
            out.lVal = int32_t(d);
        } else {
            out.vt = VT_R8;
            out.dblVal = d;
        }
        return true;
    }
    case QJsonValue::Bool:
        out.vt = VT_BOOL;
        out.boolVal = json.toBool() ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
    case QJsonValue::Object: return stringFrom(json.toObject(), out, error);
    default: error = QStringLiteral("an argument is a string, a number, a boolean or an object"); return false;
    }
}

namespace {

// One value in compact JSON (a document holds only arrays and objects).
QByteArray compact(const QJsonValue& value)
{
    // [value] serializes as, for example, ["a"]; dropping the first and last byte leaves "a" with
    // its quotes and escapes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

void writeLine(std::initializer_list<std::pair<QString, QJsonValue>> members)
{
    writeLine(Members(members));
}

void writeLine(const Members& members)
{
    QByteArray text = "{";
    // Members are written one by one, in the order they are held, each name quoted by compact.
    for (const auto& [name, value] : members) {
        if (text.size() > 1)
            text += ',';
        text += compact(name) + ':' + compact(value);
    }
    text += "}\n";
    // The line is flushed at once, so a process reading the pipe gets each answer or event as it
    // is written.
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

} // namespace quoriscript
