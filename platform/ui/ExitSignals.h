#pragma once
#include <QObject>
#include <functional>

class QSocketNotifier;

// SIGINT and SIGTERM, the ways to end a program that runs without a window,
// handed to the loop: the signal handler only writes a byte to a socket
// pair, and `onSignal` runs from the loop like any other event. A second
// signal of either kind ends the process at once (the handler is a one-shot),
// so a stop that hangs can still be broken off. One instance per process.
// GUI thread.
class ExitSignals : public QObject {
public:
    ExitSignals();
    ~ExitSignals() override;

    std::function<void()> onSignal;

private:
    void arrived();

    QSocketNotifier* notifier_ = nullptr;
};
