#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// A write command from an OPC client, as one read brings it: bytes 1 to 8
// are the DTU ID, byte 9 a separator that is not examined, the bytes from
// the 10th up to the first "=" the action (upper-cased), and everything
// after that "=" to the end of the block the value (line breaks and further
// commands included). A block without "=" is none. The ID and the action
// are ASCII text; the value keeps its bytes, whatever they encode, because
// a COMSTR value goes to the DTU as it came. Pure.
struct OpcWriteCommand {
    QString id;
    QString action;
    QByteArray value;
};
std::optional<OpcWriteCommand> ParseOpcWrite(const QByteArray& block);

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
