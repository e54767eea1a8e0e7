/*
 * Asks the scripted prompts first and only then prints the line, so the printed answer is the one
 * actually returned, default included.
 */
#include "PromptPrinter.h"
#include "JsonVariants.h"

#include "platform/ui/UiDriver.h"

PromptAnswer PromptPrinter::ask(const PromptRequest& request)
{
    const PromptAnswer answer = scripted_.ask(request);
    quoriscript::writeLine({{QStringLiteral("prompt"), request.caption},
                            {QStringLiteral("text"), request.text},
                            {QStringLiteral("answer"), UiDriver::promptAnswerToJson(request.kind, answer)}});
    return answer;
}
