#pragma once
#include "platform/ui/Prompts.h"

#include <QList>
#include <mutex>

// Prompts answered from a script, for tests: nothing is shown and nothing
// blocks. The test queues answers; each question (confirmation, input box,
// file chooser) takes the next one in order, whatever its kind; a message
// has only OK and takes none. With the queue empty a question gets its
// default: the accepting button for a confirmation (the default button of
// the real boxes), cancel for an input box or a file chooser. Every prompt
// is recorded. With a modal time set, each prompt runs a nested loop for
// that long before it answers, as a modal box keeps the loop running while
// it waits for its user. Thread safe.
class ScriptedPrompts : public Prompts {
public:
    struct Shown {
        PromptKind kind;
        QString caption;
        QString text;
        QString initialText;
        QString filter;
        PromptAnswer answer;
        bool byDefault; // no answer was queued
    };

    void queue(const PromptAnswer& answer);
    void queueAccept() { queue({true, {}}); }             // OK / Yes
    void queueReject() { queue({false, {}}); }            // Cancel / No
    void queueText(const QString& text) { queue({true, text}); } // typed text or chosen file

    // Milliseconds each prompt runs the loop before it answers; 0 (the
    // default) runs none.
    void setModalMs(int ms);

    QList<Shown> shown() const;
    int pendingAnswers() const;
    void clear();

    PromptAnswer ask(const PromptRequest& request) override;

    static PromptAnswer defaultAnswer(PromptKind kind);

private:
    mutable std::mutex mutex_;
    QList<PromptAnswer> answers_;
    QList<Shown> shown_;
    int modalMs_ = 0;
};
