#pragma once
#include "platform/ui/Prompts.h"

// The prompts as modal Qt dialogs. GUI thread only. Confirmations have the
// accepting button (Yes, OK) as their default, like the platform's own
// message boxes. In a process without a widget application nothing is
// shown: the text goes to standard error and every prompt is cancelled.
class QtPrompts : public Prompts {
public:
    PromptAnswer ask(const PromptRequest& request) override;
};
