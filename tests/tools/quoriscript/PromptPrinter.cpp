#include "PromptPrinter.h"
#include "JsonVariants.h"

#include "platform/ui/ScriptedPrompts.h"

PromptAnswer PromptPrinter::ask(const PromptRequest& request)
{
    quoriscript::writeLine({{QStringLiteral("prompt"), request.caption}, {QStringLiteral("text"), request.text}});
    return ScriptedPrompts::defaultAnswer(request.kind);
}
