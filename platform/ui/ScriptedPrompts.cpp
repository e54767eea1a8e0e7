#include "platform/ui/ScriptedPrompts.h"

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

PromptAnswer ScriptedPrompts::ask(const PromptRequest& request)
{
    std::lock_guard lock(mutex_);
    const bool byDefault = request.kind == PromptKind::Message || answers_.isEmpty();
    const PromptAnswer answer = byDefault ? defaultAnswer(request.kind) : answers_.takeFirst();
    shown_.append({request.kind, request.caption, request.text, request.initialText, request.filter, answer, byDefault});
    return answer;
}
