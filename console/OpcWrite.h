#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// A write command from an OPC client, as one read brings it: characters 1
// to 8 are the DTU ID, character 9 a separator that is not examined, the
// characters from the 10th up to the first "=" the action (upper-cased),
// and everything after that "=" to the end of the block the value (line
// breaks and further commands included). A block without "=" is none.
// Pure.
struct OpcWriteCommand {
    QString id;
    QString action;
    QString value;
};
std::optional<OpcWriteCommand> ParseOpcWrite(const QString& block);

// What the write-buffer poll does for one `writebuf` row. The value is
// trimmed of blanks and control characters at both ends; the action is
// compared exactly, case included.
struct OpcWriteEffect {
    enum Kind { None, SetOutput, SendCom1 };
    Kind kind = None;
    // SetOutput: EXPIO (ID, mode 2, map, data).
    int map = 0;
    int data = 0;
    // SendCom1: first-port data, the trimmed value in the system code page.
    QByteArray bytes;
};
OpcWriteEffect OpcWriteEffectOf(const QString& action, const QString& value);

// The value with blanks and control characters removed at both ends.
QString TrimmedOpcValue(const QString& value);
