#pragma once
#include "platform/com/Variant.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <initializer_list>
#include <utility>

// The script host's JSON forms of automation values.
namespace quoriscript {

// A wide string as the script shows it: its UTF-8 text and the hex of its
// whole memory (two bytes per character).
QJsonObject wideString(qcom::BSTR s);

// A value (a by-reference one read through): numbers and booleans as
// themselves, strings as wideString, nothing as null.
QJsonValue toJson(const qcom::VARIANT& v);

// A script argument as a value the caller owns: a JSON string becomes a
// wide string of its text, {"bytes":"0A0B"} one whose memory holds exactly
// those bytes, {"buf":N} a zeroed string of N characters; an integral number
// a 32-bit integer, another number a double; true and false booleans.
// False, with `error` set, for anything else.
bool fromJson(const QJsonValue& json, qcom::VARIANT& out, QString& error);

// The members of one output line, in the order the protocol shows them.
using Members = QList<std::pair<QString, QJsonValue>>;

// Writes one JSON object as one line on standard output, its members in the
// order given, flushed at once.
void writeLine(std::initializer_list<std::pair<QString, QJsonValue>> members);
void writeLine(const Members& members);

} // namespace quoriscript
