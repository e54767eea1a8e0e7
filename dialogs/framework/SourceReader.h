#pragma once
#include <QByteArray>

class ParamTransport;

// What a device sent, as a window takes it. Nothing here says which bytes
// a log line may show: each line is masked on its own (ReplyMask).
struct IncomingBytes {
    QByteArray bytes;
    // A wait's collection limit ended the reply while the device may still
    // have been sending: the reply's end is not its own.
    bool cut = false;

    bool isEmpty() const { return bytes.isEmpty(); }
    // `more` behind these bytes.
    void append(const IncomingBytes& more);
};

// Where a window takes what a device sent from, piece by piece.
class IncomingReader {
public:
    virtual ~IncomingReader() = default;
    // The next piece; false, `piece` untouched, when nothing came.
    virtual bool read(IncomingBytes& piece) = 0;
};

// The pieces a transport gives, one per read. Cheap to make for each read.
// The caller's thread.
class SourceReader : public IncomingReader {
public:
    explicit SourceReader(ParamTransport& transport) : transport_(transport) {}

    bool read(IncomingBytes& piece) override;

private:
    ParamTransport& transport_;
};
