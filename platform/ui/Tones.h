#pragma once
#include <QList>

// Short tunes the programs sound (the firmware download's end), behind one
// small interface so that tests hear them without a speaker. The machine
// beep cannot take a pitch: the real tones beep once per note, spaced by
// the notes' lengths, without blocking the loop.

struct ToneNote {
    int hz = 0;
    int ms = 0;
};

class Tones {
public:
    virtual ~Tones() = default;

    // Starts the tune and returns at once. GUI thread.
    virtual void play(const QList<ToneNote>& notes) = 0;

    // The process-wide tones; the beeping ones unless a test set others.
    // Thread safe.
    static Tones& current();
    // null restores the beeping tones. The caller keeps `tones` alive while
    // they are current.
    static void setCurrent(Tones* tones);
};

// Makes `tones` current for a scope and restores the previous ones.
class ScopedTones {
public:
    explicit ScopedTones(Tones& tones);
    ~ScopedTones();
    ScopedTones(const ScopedTones&) = delete;
    ScopedTones& operator=(const ScopedTones&) = delete;

private:
    Tones* previous_;
};
