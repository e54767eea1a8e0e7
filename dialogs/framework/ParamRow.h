#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// One row of a parameter dialog's table, described as data: the dialog
// walks its list of rows to build the grid, choose the editor, encode a
// written text and show a read value.

// The editor a row offers when it is selected.
struct ParamEditor {
    enum Kind {
        None, // separator or heading: the editor panel is disabled
        Box,  // GEdit with a maximum length and an allowed-character set
        List, // GComboBox with fixed items; keys are dropped
        Keep, // no case of its own: the editors stay as they were
    };
    Kind kind = None;
    int maxLength = 0;
    QString allowed; // empty: every key
    QStringList items;
    // An editor of the dialog's own (a password pair, a MAC panel, ...)
    // that the dialog sets up on top of the kind above; 0: none.
    int special = 0;

    static ParamEditor box(int maxLength, const QString& allowed = {}) { return {Box, maxLength, allowed, {}}; }
    static ParamEditor list(const QStringList& items) { return {List, 0, {}, items}; }
};

// Text of the editor -> value bytes of a write; nullopt: invalid input.
using ParamEncoder = std::function<std::optional<QByteArray>(const QString& text)>;
// Value bytes of a read record -> cell text; nullopt: too short to show.
using ParamDecoder = std::function<std::optional<QString>(QByteArrayView value)>;

struct ParamCodec {
    ParamEncoder encode;
    ParamDecoder decode;
};

struct ParamRow {
    int paramId = 0;        // 0 for separator and heading rows
    QString caption;        // column 编号; HexToInt of it gives the ParamId
    QString name;           // column 参数名称
    QString description;    // column 参数相关说明
    QString value;          // column 参数值 when the table is built (separators)
    ParamEditor editor;
    ParamCodec codec;       // empty for rows that are never written or shown
    bool advanced = false;  // a ★ row: only in the advanced mode
    // A password: its editor is masked, its value cell shows SecretMask()
    // once it holds a value, and frame log lines show "**" for its value
    // bytes. What goes on the wire is unchanged.
    bool secret = false;
    // Colours of a heading row's cells; invalid: the grid's own.
    QColor textColor;
    QColor backColor;
};

// A row of a table; `caption` is its id as the table shows it.
ParamRow MakeRow(int paramId, const QString& caption, const QString& name, ParamEditor editor, ParamCodec codec,
                 const QString& description, bool advanced = false);
// The row, marked as a secret.
ParamRow Secret(ParamRow row);
// What the value cell of a secret row shows in place of its value.
QString SecretMask();

// Codecs of the common kinds of value. Texts travel as their code page 936
// bytes without length or terminator.
namespace ParamKinds {

// Any text, the empty one included; shown as text.
ParamCodec Text();
// Exactly `bytes` bytes of text, else invalid; shown as text.
ParamCodec FixedText(int bytes);
// Any text but the empty one; shown as text.
ParamCodec NonEmptyText();
// One byte: the value of the item whose text equals the written text
// exactly (no match: invalid); shown as the item of the first byte's value,
// or an empty cell for a value without an item. `values` parallels `items`.
ParamCodec Choice(const QStringList& items, const QList<int>& values);
// As Choice with the values 0, 1, 2, ... in item order.
ParamCodec Choice(const QStringList& items);
// A list item sent as its text: only the texts of `items`, compared
// exactly, are valid; shown as text.
ParamCodec ItemText(const QStringList& items);
// EncodeIntBytes of the width (1, 2 or 4); shown as the unsigned number of
// one or two bytes, or the signed 32-bit number of four.
ParamCodec IntBytes(int width);
ParamCodec IPv4();     // EncodeIPv4 / DecodeIPv4
ParamCodec Word();     // EncodeWord / DecodeWord
ParamCodec Word6500(); // EncodeWord6500 / DecodeWord
ParamCodec Byte();     // EncodeByte / DecodeByte
ParamCodec EndChar();  // EncodeEndChar / DecodeEndChar
ParamCodec HexBlock(); // EncodeHexBlock / DecodeHexBlock
// An encoder of ParamCodecs.h (empty bytes: invalid) with its decoder.
ParamCodec Numeric(QByteArray (*encode)(QStringView), std::optional<QString> (*decode)(QByteArrayView));

} // namespace ParamKinds

// Item lists several tables offer.
namespace ParamLists {
const QStringList& Rates();       // the ten rates from 300 to 115200
const QStringList& AllRates();    // the same with 14400 and 28800
const QStringList& Formats();     // "8N1" to "7O2", twelve
const QStringList& OnOff();       // "开", "关"
const QList<int>& OnOffValues();  // their values 1 and 0
const QStringList& Levels();      // "0" to "10"
} // namespace ParamLists

// Common character sets of the text editors.
namespace KeySets {
inline const QString Digits = QStringLiteral("0123456789");
inline const QString DigitsAndPoint = QStringLiteral("0123456789.");
inline const QString HexUpper = QStringLiteral("0123456789ABCDEF");
} // namespace KeySets
