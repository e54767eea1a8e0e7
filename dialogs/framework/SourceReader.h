#pragma once
#include "dialogs/framework/IncomingSecrets.h"

#include <QByteArray>
#include <QList>

class ParamTransport;

// What a device sent, as a window takes it: the bytes, and those of them
// its log lines hide.
struct IncomingBytes {
    QByteArray bytes;
    QList<HiddenBytes> hidden; // in order, within `bytes`
    bool inReply = false;      // some of the bytes belong to a read reply

    bool isEmpty() const { return bytes.isEmpty(); }
    // `more` behind these bytes, its spans moved along.
    void append(const IncomingBytes& more);
};

// Where a window takes what a device sent from, piece by piece.
class IncomingReader {
public:
    virtual ~IncomingReader() = default;
    // The next piece; false, `piece` untouched, when nothing came.
    virtual bool read(IncomingBytes& piece) = 0;
};

// The one way a window takes what a source sent: every piece its
// transport gives passes the source's IncomingSecrets before anything
// shows it, so each byte of a source is walked once, in the order it came,
// whichever window reads it, and a value that one window's piece cut is
// hidden in the window that shows its rest. Cheap to make for each read.
// The caller's thread.
class SourceReader : public IncomingReader {
public:
    // `source` null: what the transport gives hides nothing (a download's
    // own replies carry no parameters).
    SourceReader(ParamTransport& transport, IncomingSecrets* source, ReplyLayout layout = {},
                 SecretParam isSecret = {});

    bool read(IncomingBytes& piece) override;

private:
    ParamTransport& transport_;
    IncomingSecrets* source_;
    ReplyLayout layout_;
    SecretParam isSecret_;
};
