#pragma once
#include "platform/ui/ScriptedPrompts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <memory>

class QLocalServer;
class QLocalSocket;

// Lets a test drive a program's windows from outside: listens on a Unix
// socket and takes JSON lines, one answer line each:
//   {"ui":...}      a window command (UiDriver.h), answered by its answer
//   {"answer":A}    queues the answer to the next question box (UiDriver's
//                   prompt answer forms), answered {"ret":null}
// While it runs, the program's prompts are scripted: nothing is shown, each
// question takes the next queued answer or its default, and every prompt
// is reported to every client as {"prompt":...,"text":...,"answer":...}
// and printed on standard output as "[caption] text". Prompts shown while
// no client is connected (a box at start) are kept and reported to the
// next client that connects.
// A command whose handler waits is answered when the handler returns;
// lines arriving meanwhile are handled inside the wait. GUI thread.
class UiDriverServer : public QObject {
public:
    // Listens on `path`. A socket file there that nobody answers on (one
    // a program killed outright left) is replaced; one that a running
    // program answers on is left to it, and this server does not listen.
    // The socket file is removed when the server ends (a program ended by
    // a signal ends it through ExitSignals).
    explicit UiDriverServer(const QString& path);
    ~UiDriverServer() override;

    bool listening() const;
    // Why it does not listen (empty while it does).
    const QString& failure() const { return failure_; }

    // A server on the path QUORI_UI_DRIVER names; null when it names none
    // or the socket cannot be made (said on standard error). The one call a
    // program makes to be driven.
    static std::unique_ptr<UiDriverServer> startFromEnvironment();

    // Prompt lines kept for a client at most; older ones are dropped.
    static constexpr qsizetype KeptPromptLines = 100;

private:
    class ReportingPrompts;
    void accept();
    void readFrom(QLocalSocket* client);
    void handleNextLine(QLocalSocket* client);
    QByteArray handle(const QByteArray& line);
    void report(const QByteArray& line);

    std::unique_ptr<QLocalServer> server_;
    QList<QPointer<QLocalSocket>> clients_;
    QHash<QLocalSocket*, QByteArray> pending_; // received, not yet handled
    QSet<QLocalSocket*> lineQueued_;           // a call to handle its next line is posted
    QList<QByteArray> unheard_;                // prompt lines no client has seen
    std::unique_ptr<ReportingPrompts> prompts_;
    std::unique_ptr<ScopedPrompts> scope_;
    QString failure_;
};
