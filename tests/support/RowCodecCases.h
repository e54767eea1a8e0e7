#pragma once
// Tables of codec cases of a parameter table: a row found by its id, what
// it encodes a written text to and what a decoded value shows, each as
// text a failure prints readably.
#include "support/HexText.h"

#include "dialogs/framework/ParamRow.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace quoritest {

// The table's row of the id; a failure, and an empty row, when it has none.
inline const ParamRow& RowOf(const QList<ParamRow>& rows, int id)
{
    for (const ParamRow& row : rows)
        if (row.paramId == id)
            return row;
    ADD_FAILURE() << "no row " << std::hex << id;
    static const ParamRow none;
    return none;
}

// The row's encoding of the text: its bytes as Hex writes them, or
// "(invalid)".
inline std::string Encoded(const ParamRow& row, const char* text)
{
    const std::optional<QByteArray> value = row.codec.encode(QString::fromUtf8(text));
    return value ? Hex(*value) : "(invalid)";
}

// A decoded text in quotes, or "(too short)".
inline std::string Shown(const std::optional<QString>& text)
{
    return text ? "\"" + text->toStdString() + "\"" : "(too short)";
}

} // namespace quoritest
