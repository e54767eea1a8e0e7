#pragma once
#include "dialogs/framework/FrameLog.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

// Whether a parameter's value may show in a log line: true only for a
// parameter the window knows (a row of its table, by whole id) that is no
// secret. Every other id, unknown ones included, is hidden.
using ClearParam = std::function<bool(int paramId)>;

// How a protocol's read replies lie in what a device sends: a head, then
// records [length: 16 BE][ParamId: idWidth bytes][value: length - idWidth
// bytes], the next record length + 2 bytes after the one before.
struct ReplyLayout {
    enum class Carrier {
        None, // no read replies: every byte a device sends is hidden
        // A stored remote reply: a read reply is a line that begins with
        // `head`.
        Packet,
        // Serial frames: a read reply is the frame AA 55 LEN E0 00 wherever
        // it begins in the line, its records the LEN - 4 bytes after that
        // head.
        Frame,
    };
    Carrier carrier = Carrier::None;
    QByteArray head; // Packet: the bytes a read reply begins with
    int idWidth = 1;
};

// The masking of what a device sent, line by line: the one way a window
// turns a device's bytes into a log line. It fails closed and keeps nothing
// from one line to the next: a byte shows only when a walk from a read
// reply's head, over the bytes that very line shows, placed it inside a
// complete record whose id is clear (the head itself shows too). Every
// other byte is "**": a line that begins no read reply (the rest of a cut
// one, an acknowledgement, anything after a lost piece), a record cut by
// the line's end or running past its reply, whatever follows such a
// record, a secret's or an unknown id's record, the bytes between frames.
// A reply that came in several pieces and is logged as one line is walked
// as one reply. Each byte costs a bounded number of steps, and the clear
// test is asked at most once per record. Pure.
class ReplyMask {
public:
    // Hides every byte.
    ReplyMask() = default;
    ReplyMask(ReplyLayout layout, ClearParam isClear);

    // The spans of `line` that show as "**", in order, apart from each
    // other. `steps`, when given, counts the work: one per byte looked at.
    QList<HiddenBytes> hidden(QByteArrayView line, qint64* steps = nullptr) const;

    // "上行：" and the line, masked.
    QString replyLine(QByteArrayView line) const;
    // The same, of a reply that came after its wait had given up.
    QString lateLine(QByteArrayView line) const;

private:
    void walkRecords(QByteArrayView line, qsizetype at, qsizetype end, QList<HiddenBytes>& shown,
                     qint64& steps) const;

    ReplyLayout layout_;
    ClearParam isClear_;
};
