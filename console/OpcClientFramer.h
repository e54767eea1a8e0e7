#pragma once
#include "console/OpcCommandReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Where one OPC client's commands end, by what the client does; one framer
// per connection. Pure: the time comes in with each call.
//
// - A client that has ended a line (CR or LF) ends its commands with line
//   ends: from then on a command ends only at its line end, however long
//   the client pauses inside it and wherever TCP cuts it (OpcCommandReader).
//   What it leaves of a line when its connection ends is no command: it is
//   returned as Unended and does not run.
// - A client that writes one command a write, without line ends: what one
//   read brings is one command, so that writes apart never merge.
// - Its first reads, while it has sent no line end, tell neither: they are
//   held. A read that brings a line end makes them the beginning of its
//   first line. PauseMs without a byte since the last of them (or an
//   orderly end of the connection) makes each held read one command, and
//   the client one that writes a command a write; a reset ends them unended.
//   Held reads beyond MaxHeldBytes are the beginning of a line too long for
//   a command: refused, with what follows up to its line end.
//
// Bounded: at most MaxHeldBytes held, or one command's bytes kept of a line.
class OpcClientFramer {
public:
    using Item = OpcCommandReader::Item;

    // How long the first reads are held without a byte coming.
    static constexpr int PauseMs = 1000;
    static constexpr qsizetype MaxHeldBytes = 8 * MaxOpcCommandBytes;

    enum class Kind {
        Undecided, // no line end yet, nor a pause after a first read
        Lines,     // it has ended a line
        Reads,     // it writes a command a write
    };
    Kind kind() const { return kind_; }

    // One read at the time `nowMs` (milliseconds of a steady clock).
    QList<Item> read(QByteArrayView bytes, qint64 nowMs);
    // When held reads become commands unless a byte comes first; -1: none
    // held.
    qint64 deadline() const;
    // Time passes: at or after the deadline the held reads are commands.
    QList<Item> timeReached(qint64 nowMs);
    // The connection ended: in order (a close, or the program ending) or
    // by a reset. Nothing is held or kept after; the kind stays.
    QList<Item> end(bool reset);

    // Bytes held or kept of a line not ended.
    qsizetype keptBytes() const { return heldBytes_ + reader_.keptBytes(); }

private:
    QList<Item> takeHeld();
    QByteArray joinedHeld();

    Kind kind_ = Kind::Undecided;
    OpcCommandReader reader_;
    QList<QByteArray> held_;
    qsizetype heldBytes_ = 0;
    qint64 lastRead_ = 0;
};
