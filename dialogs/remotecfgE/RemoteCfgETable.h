#pragma once
#include "dialogs/framework/ParamDialog.h"
#include "dialogs/framework/ParamRow.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The parameter table of the eDTU dialog: five rows, then groups under
// heading rows (local network, PPPoE, serial port 1), and in the advanced
// mode a group of 12 ★ rows. Captions are the one-byte ParamIds as two
// upper-case hex digits; spacer rows have the caption " ", heading rows an
// empty one.

// The dialog's own editors (ParamEditor::special).
enum RemoteCfgEEditor {
    PasswordEditor = 1, // GEdit masked, with the confirmation field Edit7
    MacEditor = 2,      // the six fields mac1 to mac6
    IoWordEditor = 3,   // 16 hex digits in GEdit, with the I/O panel button
};

// The two password rows with a confirmation field.
constexpr int kConfigPasswordId = 0xFA;
constexpr int kPppoePasswordId = 0x39;
constexpr int kMacId = 0x30;
constexpr int kIoWordId = 0x3A;
// The name of the basic MAC row, which edits only the last three bytes.
QString BasicMacRowName();

QList<ParamRow> RemoteCfgERows();

// Read-all: the basic set, then (advanced mode) the ★ codes, whatever the
// first step gave.
QList<ParamReadStep> RemoteCfgEReadSteps();

// The MAC editor's text, six fields of two hex digits joined by "-"
// ("00-1A-2B-3C-4D-5E"), as 6 bytes; a field of fewer (or more) than two
// hex digits is invalid: nullopt.
std::optional<QByteArray> EncodeMac(QStringView text);
// The first 6 bytes as XX-XX-XX-XX-XX-XX; nullopt when shorter.
std::optional<QString> DecodeMac(QByteArrayView value);
// The first 8 bytes of an I/O word as 16 upper-case hex digits; nullopt
// when shorter.
std::optional<QString> DecodeIoWord(QByteArrayView value);
