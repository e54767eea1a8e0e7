#pragma once
#include "platform/ui/Prompts.h"

#include <functional>

// The prompts of a program that runs without a display: nobody can answer
// a window there, so each prompt is printed as one line
// "[caption] text" and answered at once with its default button (OK or
// Yes; an input box or file chooser is cancelled).
class HeadlessPrompts final : public Prompts {
public:
    explicit HeadlessPrompts(std::function<void(const QString&)> print) : print_(std::move(print)) {}
    PromptAnswer ask(const PromptRequest& request) override;

private:
    std::function<void(const QString&)> print_;
};
