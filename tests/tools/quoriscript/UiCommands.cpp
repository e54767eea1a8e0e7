/*
 * Routes the two window requests. A "ui" request goes to UiDriver, and its answer is cut down to
 * the members the protocol prints. An "answer" request is parsed and queued on the prompt printer.
 * Any other request returns false so the host can handle it.
 */
#include "UiCommands.h"
#include "JsonVariants.h"
#include "PromptPrinter.h"

#include "platform/ui/UiDriver.h"

namespace quoriscript {

bool handleUiRequest(const QJsonObject& request, PromptPrinter& prompts)
{
    if (request.contains(QStringLiteral("ui"))) {
        const QJsonObject answer = UiDriver::execute(request);
        if (answer.contains(QStringLiteral("error"))) {
            writeLine({{QStringLiteral("error"), answer.value(QStringLiteral("error"))}});
        } else if (answer.contains(QStringLiteral("enabled"))) {
            writeLine({{QStringLiteral("ret"), answer.value(QStringLiteral("ret"))},
                       {QStringLiteral("enabled"), answer.value(QStringLiteral("enabled"))},
                       {QStringLiteral("visible"), answer.value(QStringLiteral("visible"))}});
        } else {
            writeLine({{QStringLiteral("ret"), answer.value(QStringLiteral("ret"))}});
        }
        return true;
    }
    if (request.contains(QStringLiteral("answer"))) {
        PromptAnswer answer;
        if (!UiDriver::promptAnswerFromJson(request.value(QStringLiteral("answer")), answer)) {
            writeLine({{QStringLiteral("error"), QStringLiteral("\"answer\" takes \"ok\", \"cancel\", \"yes\", \"no\", {\"text\":T} or {\"file\":PATH}")}});
            return true;
        }
        prompts.queue(answer);
        // Queuing is answered with null at once; the queued answer is spent by the next prompt,
        // not by this line.
        writeLine({{QStringLiteral("ret"), QJsonValue::Null}});
        return true;
    }
    return false;
}

} // namespace quoriscript
