#pragma once
#include "console/OpcWrite.h"

#include <QByteArrayView>
#include <QList>

// The bytes one OPC client sends, cut into commands. A command ends at its
// line end (CR or LF), or at the end of the read that brought it, as a
// client that writes each command as a block of its own without a line end
// expects. A line longer than MaxOpcCommandBytes, or whose value is longer
// than MaxOpcValueBytes, is refused whole: when a read ends inside such a
// line, what the following reads bring up to its line end belongs to it and
// is dropped as well. Empty lines and lines without "=" are no commands.
// One reader per client. Pure.
class OpcCommandReader {
public:
    struct Item {
        enum Kind { Command, Refused };
        Kind kind = Command;
        // The line as it came, without its line end (a refused line: its
        // first MaxOpcCommandBytes bytes at most).
        QByteArray line;
        // Command: the parsed line; Refused: only the ID.
        OpcWriteCommand command;
    };

    // Takes one read; returns its commands and refused lines in order.
    QList<Item> read(QByteArrayView bytes);

    // Whether the reader drops bytes up to the line end of a refused line.
    bool inRefusedLine() const { return dropping_; }

private:
    bool dropping_ = false;
};
