/*
 * All members share one mutex, so a test thread can queue answers while the GUI thread asks. `ask`
 * takes its answer and records the prompt under the lock. It then runs the optional modal wait
 * outside the lock and returns.
 */
#include "platform/ui/ScriptedPrompts.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

void ScriptedPrompts::queue(const PromptAnswer& answer)
{
    std::lock_guard lock(mutex_);
    answers_.append(answer);
}

QList<ScriptedPrompts::Shown> ScriptedPrompts::shown() const
{
    std::lock_guard lock(mutex_);
    return shown_;
}

int ScriptedPrompts::pendingAnswers() const
{
    std::lock_guard lock(mutex_);
    return int(answers_.size());
}

void ScriptedPrompts::clear()
{
    std::lock_guard lock(mutex_);
    answers_.clear();
    shown_.clear();
}

// HeadlessPrompts uses this too, so a program without a display answers just as an empty script
// does.
PromptAnswer ScriptedPrompts::defaultAnswer(PromptKind kind)
{
    switch (kind) {
    case PromptKind::Message:
    case PromptKind::YesNo:
    case PromptKind::OkCancel:
        return {true, {}};
    case PromptKind::Input:
    case PromptKind::MaskedInput:
    case PromptKind::OpenFile:
    case PromptKind::SaveFile:
        break;
    }
    return {false, {}};
}

void ScriptedPrompts::setModalMs(int ms)
{
    std::lock_guard lock(mutex_);
    modalMs_ = ms;
}

PromptAnswer ScriptedPrompts::ask(const PromptRequest& request)
{
    PromptAnswer answer;
    int modalMs = 0;
    {
        std::lock_guard lock(mutex_);
        // A message never uses up a queued answer, so the queue lines up with questions only.
        const bool byDefault = request.kind == PromptKind::Message || answers_.isEmpty();
        answer = byDefault ? defaultAnswer(request.kind) : answers_.takeFirst();
        // The prompt is recorded before the modal wait, so `shown` already lists a prompt that is
        // still open.
        shown_.append({request.kind, request.caption, request.text, request.initialText, request.filter, answer, byDefault});
        modalMs = modalMs_;
    }
    // As a modal box does while it waits for its user: the loop runs
    // everything else meanwhile.
    if (modalMs > 0 && QAbstractEventDispatcher::instance()) {
        QEventLoop loop;
        QTimer::singleShot(modalMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return answer;
}
