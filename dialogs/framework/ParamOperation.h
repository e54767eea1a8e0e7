#pragma once
#include "dialogs/framework/ParamDialog.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

// One operation of a parameter dialog (a read-all, a write, a reset, the
// factory defaults), from its click to its end. It owns what every flow
// needs around its waits: it holds the request gate for the whole run (a
// click the gate refuses says so in the result panel and runs nothing),
// keeps the transport on the device it began with, and knows when it is
// over for the dialog: the dialog was destroyed or now shows another
// device (a reply that came meanwhile is neither logged nor shown there),
// or a request did not go out (the transport has told the operator why, or
// the dialog was closed). Each wait runs the message loop and answers
// nothing once the operation is over, so a flow says once "wait, and go
// on only with an answer", and touches nothing more without one. An
// operation that ends without a result of its own clears the running text
// it leaves behind.
//
// Its hold on the gate is bounded whatever the device sends: all of its
// waits together collect for at most one limit (the setup's
// operationCollectLimitMs of collecting time), and the pause before a read
// value is shown is taken once per row, however many records name it.
// GUI thread.
class ParamDialog::Operation {
public:
    explicit Operation(ParamDialog& dialog);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // The gate was free: the operation runs.
    bool Began() const { return bool(hold_); }
    bool Over() const;
    // The dialog still exists, whether the operation is over or not.
    bool DialogAlive() const { return *alive_; }

    // Sends the request and collects the reply (empty when none came
    // within `timeoutMs`; marked cut when the operation's collection limit
    // ended it), logging both.
    std::optional<IncomingBytes> Ask(const QByteArray& request, int timeoutMs);
    // Sends the request and evaluates its acknowledgement: 0, -1, -2, -3
    // (or -4 on the serial port).
    std::optional<int> Acknowledge(const QByteArray& request);
    // Lets `ms` pass with the loop running; false once over.
    bool Pause(int ms);
    // The pause before the row of `caption` shows a read value: the first
    // time in this operation only. False once over.
    bool PaceRow(const QString& caption, int ms);
    // The operator's answer to a question with OK (true) and Cancel.
    std::optional<bool> Confirm(const QString& question);

private:
    ParamDialog& dialog_; // touched only while *alive_
    std::shared_ptr<bool> alive_;
    quint64 target_;
    RequestGate::Hold hold_;
    bool notSent_ = false;
    // What the waits may still collect, in ms on the wait clock, where the
    // dialog limits its operations as a whole.
    std::optional<qint64> collectLeft_;
    QSet<QString> pacedRows_;
};
