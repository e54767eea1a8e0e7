#pragma once
#include <QSet>
#include <QString>
#include <functional>

// Log lines of failures that repeat (a locked database fails every
// statement until it is released): a kind of failure is logged when it
// first happens and then not again until it is cleared, once that kind of
// work succeeds again. GUI thread.
class OnceLog {
public:
    std::function<void(const QString& line)> log;

    void fail(const QString& kind, const QString& line)
    {
        if (failing_.contains(kind))
            return;
        failing_.insert(kind);
        if (log)
            log(line);
    }
    void clear(const QString& kind) { failing_.remove(kind); }
    bool failing(const QString& kind) const { return failing_.contains(kind); }

private:
    QSet<QString> failing_;
};
