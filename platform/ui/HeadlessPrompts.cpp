/*
 * Prints each prompt through the given function, when there is one, and answers it with the
 * scripted default.
 */
#include "platform/ui/HeadlessPrompts.h"

#include "platform/ui/ScriptedPrompts.h"

PromptAnswer HeadlessPrompts::ask(const PromptRequest& request)
{
    if (print_)
        print_(QStringLiteral("[") + request.caption + QStringLiteral("] ") + request.text);
    return ScriptedPrompts::defaultAnswer(request.kind);
}
