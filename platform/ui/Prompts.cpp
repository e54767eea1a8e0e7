/*
 * Each convenience method builds a PromptRequest and hands it to the virtual `ask`. The methods
 * that return text pass the answer through `textIfAccepted`. `current`, `setCurrent` and
 * `ScopedPrompts` share one atomic pointer. While that pointer is null, the Qt dialogs answer,
 * built the first time they are needed.
 */
#include "platform/ui/Prompts.h"

#include "platform/ui/QtPrompts.h"

#include <atomic>

namespace {

// Null selects the Qt dialogs. The object pointed to belongs to whoever installed it.
std::atomic<Prompts*> currentPrompts{nullptr};

Prompts& qtPrompts()
{
    // The object is built on first use, so a process that always has other prompts set never
    // creates it.
    static QtPrompts prompts;
    return prompts;
}

std::optional<QString> textIfAccepted(const PromptAnswer& answer)
{
    if (!answer.accepted)
        return std::nullopt;
    // A cancelled answer becomes nullopt even if the implementation left text in it.
    return answer.text;
}

} // namespace

void Prompts::message(const QString& caption, const QString& text, QWidget* parent)
{
    // The fields follow PromptRequest's order: kind, caption, text, initialText, filter, parent.
    // The answer is dropped, because a message has only OK.
    ask({PromptKind::Message, caption, text, {}, {}, parent});
}

bool Prompts::confirmYesNo(const QString& caption, const QString& text, QWidget* parent)
{
    return ask({PromptKind::YesNo, caption, text, {}, {}, parent}).accepted;
}

bool Prompts::confirmOkCancel(const QString& caption, const QString& text, QWidget* parent)
{
    return ask({PromptKind::OkCancel, caption, text, {}, {}, parent}).accepted;
}

std::optional<QString> Prompts::input(const QString& caption, const QString& prompt, const QString& initialText,
                                      QWidget* parent)
{
    return textIfAccepted(ask({PromptKind::Input, caption, prompt, initialText, {}, parent}));
}

std::optional<QString> Prompts::maskedInput(const QString& caption, const QString& prompt, QWidget* parent)
{
    return textIfAccepted(ask({PromptKind::MaskedInput, caption, prompt, {}, {}, parent}));
}

std::optional<QString> Prompts::openFileName(const QString& caption, const QString& filter,
                                             const QString& initialPath, QWidget* parent)
{
    // A file chooser has no message text. Its start path travels in initialText and its filter in
    // filter.
    return textIfAccepted(ask({PromptKind::OpenFile, caption, {}, initialPath, filter, parent}));
}

std::optional<QString> Prompts::saveFileName(const QString& caption, const QString& filter,
                                             const QString& initialPath, QWidget* parent)
{
    return textIfAccepted(ask({PromptKind::SaveFile, caption, {}, initialPath, filter, parent}));
}

Prompts& Prompts::current()
{
    Prompts* prompts = currentPrompts.load();
    return prompts ? *prompts : qtPrompts();
}

void Prompts::setCurrent(Prompts* prompts)
{
    currentPrompts.store(prompts);
}

// The exchange reads the old pointer and installs the new one in a single step. Nested scopes undo
// each other when they end in reverse order.
ScopedPrompts::ScopedPrompts(Prompts& prompts) : previous_(currentPrompts.exchange(&prompts))
{
}

ScopedPrompts::~ScopedPrompts()
{
    currentPrompts.store(previous_);
}
