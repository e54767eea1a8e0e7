#pragma once
#include "platform/ui/Prompts.h"

// The prompts as modal Qt dialogs. GUI thread only. Confirmations have the
// accepting button (Yes, OK) as their default, like the platform's own
// message boxes.
class QtPrompts : public Prompts {
public:
    PromptAnswer ask(const PromptRequest& request) override;
};
