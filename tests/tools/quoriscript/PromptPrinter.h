#pragma once
#include "platform/ui/ScriptedPrompts.h"

// The script host's prompts: each one the control shows becomes a line
// {"prompt":"caption","text":"...","answer":...} and is answered with the
// answer the script queued ({"answer":A}), or with its default button (OK or
// Yes; an input box or file chooser is cancelled) when none is queued, so
// that a script never blocks on a window.
class PromptPrinter final : public Prompts {
public:
    PromptAnswer ask(const PromptRequest& request) override;
    void queue(const PromptAnswer& answer) { scripted_.queue(answer); }

private:
    ScriptedPrompts scripted_;
};
