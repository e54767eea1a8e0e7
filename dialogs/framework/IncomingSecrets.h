#pragma once
#include "dialogs/framework/FrameLog.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>
#include <functional>

// Whether a parameter's value is a secret (a password), by its whole id.
using SecretParam = std::function<bool(int paramId)>;

// How a protocol's read replies lie in what a device sends, for a walk
// that reads them byte by byte: a head, then records
// [length: 16 BE][ParamId: idWidth bytes][value: length - idWidth bytes],
// the next record length + 2 bytes after the one before.
struct ReplyLayout {
    enum class Carrier {
        None,   // nothing is walked
        // Each piece a source gives is one packet of the device (a stored
        // remote reply): a read reply begins a piece with `head` and ends
        // with its piece, unless the piece ended inside a record, whose
        // rest the source's next piece then carries.
        Packet,
        // Serial frames in a stream, cut anywhere: a read reply is the
        // frame AA 55 LEN E0 00 wherever it begins, its records the LEN - 4
        // bytes after that head.
        Frame,
    };
    Carrier carrier = Carrier::None;
    QByteArray head; // Packet: the bytes a read reply begins with
    int idWidth = 1;
};

// What the walk found in one piece.
struct PieceSecrets {
    QList<HiddenBytes> hidden; // in order, apart from each other, within the piece
    bool inReply = false;      // some of its bytes belong to a read reply
};

// Where the secret values lie in what one source sends: a DTU's
// configuration channel, a serial port. The source's bytes pass it once
// each, piece by piece in the order they came, whichever window reads
// them; it walks each read reply once, from its head through its records,
// and hides the values of the secret ones. A reply that a piece's end cut
// inside a record is carried on into the source's next piece, so the rest
// of a value is hidden wherever it shows. It hides what a reply's own
// records say and what a cut record still owes, nothing beyond; a walk
// never starts again inside a span already walked. Each byte costs at most
// two steps (SourceWalkSteps) and yields at most one hidden mark.
// Not thread safe: its owner's thread.
class IncomingSecrets {
public:
    // The source's next piece, read by a window whose protocol lays its
    // replies out as `layout`: the spans of it to hide, counted from its
    // first byte. A walk a piece carries on keeps the layout it began with.
    PieceSecrets next(QByteArrayView piece, const ReplyLayout& layout, const SecretParam& isSecret);

    // A reply that the last piece cut still owes bytes.
    bool owing() const { return state_ != State::Idle; }
    // The work done so far: one step per byte taken, one more per byte of
    // a frame head given up.
    qint64 steps() const { return steps_; }

private:
    enum class State { Idle, RecordHead, Value };

    void beginWalk(const ReplyLayout& layout, qint64 body);
    void endWalk();
    // Takes `n` bytes of the walk's reply; a frame's walk ends with its body.
    void take(qint64 n);
    void scanFrameHead(char byte, const ReplyLayout& layout, PieceSecrets& out);
    void takeRecordHeadByte(char byte, const SecretParam& isSecret);

    State state_ = State::Idle;
    ReplyLayout walk_;     // the layout of the walk under way
    QByteArray head_;      // a record head read in part (at most 2 + idWidth bytes)
    QByteArray frameHead_; // a frame head found in part (at most 6 bytes)
    qint64 owed_ = 0;      // value bytes of the current record still to come
    bool secret_ = false;  // the current record's value is hidden
    qint64 body_ = -1;     // a frame's bytes still to come; -1: no bound (Packet)
    qint64 steps_ = 0;
};

// The most steps IncomingSecrets takes per byte.
inline constexpr int SourceWalkSteps = 2;
