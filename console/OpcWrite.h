#pragma once
#include "engine/protocol/LinkProtocol.h"

#include <QByteArray>
#include <QString>
#include <optional>

// What one command from an OPC client may hold: a value of at most what one
// DTU data packet carries (a COMSTR value goes out as one packet), and a
// line of at most that behind the ID, the separator, an action of a few
// dozen bytes and the "=".
inline constexpr qsizetype MaxOpcValueBytes = LinkLayout::MaxDataChunkLength;
inline constexpr qsizetype MaxOpcCommandBytes = 9 + 32 + 1 + MaxOpcValueBytes;

// A write command from an OPC client, one line: bytes 1 to 8 are the DTU
// ID, byte 9 a separator that is not examined, the bytes from the 10th up
// to the first "=" the action (upper-cased), and everything after that "="
// the value. A line without "=" is none. The ID and the action are ASCII
// text; the value keeps its bytes, whatever they encode, because a COMSTR
// value goes to the DTU as it came. Pure.
struct OpcWriteCommand {
    QString id;
    QString action;
    QByteArray value;
    bool operator==(const OpcWriteCommand&) const = default;
};
std::optional<OpcWriteCommand> ParseOpcWrite(QByteArrayView line);

// What the write-buffer poll does for one `writebuf` row. The value is
// trimmed of blanks and control characters at both ends; the action is
// compared exactly, case included.
struct OpcWriteEffect {
    enum Kind { None, SetOutput, SendCom1 };
    Kind kind = None;
    // SetOutput: EXPIO (ID, mode 2, map, data).
    int map = 0;
    int data = 0;
    // SendCom1: first-port data, the trimmed value's bytes.
    QByteArray bytes;
};
OpcWriteEffect OpcWriteEffectOf(const QString& action, const QByteArray& value);

// The value with blanks and control characters (bytes up to 0x20) removed
// at both ends. No code page 936 character holds such a byte, so text is
// never cut inside a character.
QByteArray TrimmedOpcValue(const QByteArray& value);
