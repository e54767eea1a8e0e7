/*
 * Uses the same pattern as the prompts: one atomic pointer selects the tones, with a beeping
 * fallback built on first use. `ScopedTones` installs other tones for a scope and puts back the
 * old ones.
 */
#include "platform/ui/Tones.h"

#include <QApplication>
#include <QTimer>
#include <atomic>

namespace {

class BeepTones : public Tones {
public:
    void play(const QList<ToneNote>& notes) override
    {
        // Only a widget application has the beep.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        int at = 0;
        for (const ToneNote& note : notes) {
            // Each beep is timed from the start of the tune. Notes of 100, 200 and 300 ms beep at
            // 0, 100 and 300 ms, the last note's length delays nothing, and `hz` is unused. With
            // qApp as the context, pending beeps are dropped if the application goes away.
            QTimer::singleShot(at, qApp, [] { QApplication::beep(); });
            at += note.ms;
        }
    }
};

std::atomic<Tones*> currentTones{nullptr};

Tones& beepTones()
{
    static BeepTones tones;
    return tones;
}

} // namespace

Tones& Tones::current()
{
    Tones* tones = currentTones.load();
    return tones ? *tones : beepTones();
}

void Tones::setCurrent(Tones* tones)
{
    currentTones.store(tones);
}

// Remembers what was current so that the destructor can put it back. Nested scopes restore
// correctly when they end in reverse order.
ScopedTones::ScopedTones(Tones& tones) : previous_(currentTones.load())
{
    Tones::setCurrent(&tones);
}

ScopedTones::~ScopedTones()
{
    Tones::setCurrent(previous_);
}
