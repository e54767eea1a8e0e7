#pragma once
#include <QJsonObject>

class PromptPrinter;

// The script host's window lines, answered on standard output:
//   {"ui":...}     a window command of UiDriver (platform/ui/UiDriver.h)
//   {"answer":A}   queues the answer to the next question box
// False when the request is neither (the host handles it).
namespace quoriscript {
bool handleUiRequest(const QJsonObject& request, PromptPrinter& prompts);
}
