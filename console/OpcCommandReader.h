#pragma once
#include "console/OpcWrite.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Bytes of an OPC client that ends its lines, cut into commands. A command
// ends at its line end (CR or LF). TCP keeps no write boundaries, so the
// bytes of a line not ended yet are kept for the reads that bring the rest,
// wherever a read ends and however long the client pauses. Which clients
// end their lines, and what happens to a line left unended, is decided by
// OpcClientFramer.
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
        // Unended: what a client left of a line when its connection ended;
        // it does not run.
        enum Kind { Command, Refused, Unended };
        Kind kind = Command;
        // The line as it came, without its line end (a refused line: its
        // first MaxOpcCommandBytes bytes at most).
        QByteArray line;
        // Command: the parsed line; Refused, Unended: only the ID.
        OpcWriteCommand command;
    };

    // Takes one read; returns the commands and refused lines it ended, in
    // order.
    QList<Item> read(QByteArrayView bytes);
    // The client went away: the line it has not ended is returned as
    // Unended (none when it was refused already); the reader is empty after.
    QList<Item> end();
    // A block of a client that writes one command a read, without a line
    // end: the block is one command (or refused, or none), whatever it holds.
    static QList<Item> whole(QByteArrayView block);
    // What a client left unended: its first MaxOpcCommandBytes bytes at most.
    static Item unended(QByteArrayView line);

    // Bytes of a line not ended yet, kept.
    qsizetype keptBytes() const { return kept_.size(); }
    // Whether a line is not ended yet: kept, or refused and dropped up to
    // its end.
    bool inLine() const { return !kept_.isEmpty() || dropping_; }
    // Whether the reader drops bytes up to the end of a refused line.
    bool inRefusedLine() const { return dropping_; }

private:
    static void take(QByteArrayView line, QList<Item>& items);

    QByteArray kept_;
    bool dropping_ = false;
};
