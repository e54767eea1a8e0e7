#pragma once
#include "dialogs/framework/FrameLog.h"
#include "dialogs/framework/ReplyMask.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Where the serial frames lie in the pieces the port gives, for the
// received-data display: what a device passes through in transparent mode
// shows, a frame is masked as the frame log masks it. Every piece read from
// the port, by a wait or by the monitor, is taken here in order, so a frame
// cut between two pieces hides its rest in the next ones whoever read them.
// Frames are found at AA 55 wherever they begin (a failed candidate gives up
// its first byte only, a start inside a frame counts too) and run 2 + LEN
// bytes and their sum. The state is
// bounded: the bytes a cut frame still owes (at most one frame, 64 kB and a
// few bytes) and at most three bytes of a head the piece's end cut. Each
// byte costs a bounded number of steps. GUI thread.
class ReceivedDataMask {
public:
    // A run of a piece that belongs to a frame.
    struct FramePart {
        qsizetype at = 0;
        qsizetype size = 0;
        // The frame's head lies in this piece at `at`: masked as the frame
        // log masks a reply. Otherwise (the rest of a frame begun in an
        // earlier piece, a head the piece's end cut) every byte is hidden.
        bool head = false;
    };

    // The frames of the next piece read from the port.
    QList<FramePart> take(QByteArrayView piece);
    // The tool sent something or the port was reopened: what comes next is
    // taken as new. A device answers what was sent; keeping a count owed
    // by a frame it never finished would hide that answer, as it hid the
    // transparent data the page exists to show.
    void forget();
    // The bytes a cut frame still owes.
    qsizetype owed() const { return owed_; }

    // The spans of `piece` shown as '*', `frames` being what take() said of
    // it (parts reaching past the piece are cut at its end). Bytes outside
    // every frame show.
    static QList<HiddenBytes> hidden(QByteArrayView piece, const QList<FramePart>& frames, const ReplyMask& mask);

private:
    qsizetype owed_ = 0;
    QByteArray cutHead_; // AA, AA 55 or AA 55 and LEN's first byte
};
