#pragma once
#include "console/OpcWrite.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The bytes one OPC client sends, cut into commands. A command ends at its
// line end (CR or LF). TCP keeps no write boundaries, so the bytes of a
// line not ended yet are kept for the reads that bring the rest, wherever
// a read ends. A client that ends its commands by pausing instead (one
// command a write, no line end) has its line ended by end(), once it was
// quiet for a while (the bridge says when).
//
// A line longer than MaxOpcCommandBytes, or whose value is longer than
// MaxOpcValueBytes, is refused whole: once the kept bytes would pass the
// bound the line is refused, and what follows up to its end is dropped.
// So at most MaxOpcCommandBytes are kept, and each byte is looked at once.
// Empty lines and lines without "=" are no commands. One reader per
// client. Pure.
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

    // Takes one read; returns the commands and refused lines it ended, in
    // order.
    QList<Item> read(QByteArrayView bytes);
    // The client paused (or went away): the line it has not ended is
    // taken as ended; a refused one is over.
    QList<Item> end();

    // Bytes of a line not ended yet, kept.
    qsizetype keptBytes() const { return kept_.size(); }
    // Whether a line is not ended yet: kept, or refused and dropped up to
    // its end.
    bool inLine() const { return !kept_.isEmpty() || dropping_; }
    // Whether the reader drops bytes up to the end of a refused line.
    bool inRefusedLine() const { return dropping_; }

private:
    void take(QByteArrayView line, QList<Item>& items);

    QByteArray kept_;
    bool dropping_ = false;
};
