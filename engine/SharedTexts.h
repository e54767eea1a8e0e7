#pragma once
#include <QByteArray>
#include <QSet>

// Texts that many DTUs report alike (the version of their firmware, the
// extra information of their model): each distinct text is held once and
// every channel shares it. At most `kLimit` distinct texts are kept, so
// DTUs reporting ever new texts cannot grow it without end; beyond that a
// text is kept by its channel alone. Loop thread.
class SharedTexts {
public:
    // The held text equal to `text` (sharing its bytes), or `text` itself.
    QByteArray share(const QByteArray& text);

private:
    static constexpr qsizetype kLimit = 256;
    QSet<QByteArray> texts_;
};
