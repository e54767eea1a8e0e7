#pragma once
#include "platform/ui/ScriptedPrompts.h"

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class Console;
class TfrmMain;

// The console in this process as the program runs it, for the benchmark:
// a registry file and a working folder of its own (zuze.ini and a database
// made from the repository's schema, holding the bench DTUs), the main
// window shown, prompts answered by script, and the service moved to a
// free port through the port prompt, so that a run never meets another
// program on the fixed port. GUI thread.
class BenchConsole {
public:
    BenchConsole(const QList<QByteArray>& ids, const QByteArray& password);
    ~BenchConsole();

    // Empty when the console is up and serving; otherwise what failed.
    const QString& failure() const { return failure_; }
    uint16_t servicePort() const { return port_; }
    TfrmMain& main() const;

    // Data packets the console has handled for a DTU so far (the list's
    // received counter of its row).
    int handled(const QByteArray& id) const;

private:
    QTemporaryDir folder_;
    QString previousFolder_;
    ScriptedPrompts prompts_;
    std::unique_ptr<ScopedPrompts> scope_;
    std::unique_ptr<Console> console_;
    uint16_t port_ = 0;
    QString failure_;
};

// Runs the loop until `done` holds, looking every millisecond, or the time
// is up; returns done().
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs);
