#pragma once
#include "platform/ui/Prompts.h"

// The script host's prompts: each one the control shows becomes a line
// {"prompt":"caption","text":"..."} and is answered with its default button
// (OK or Yes; an input box or file chooser is cancelled), so that a script
// never blocks on a window.
class PromptPrinter final : public Prompts {
public:
    PromptAnswer ask(const PromptRequest& request) override;
};
