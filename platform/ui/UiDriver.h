#pragma once
#include "platform/ui/Prompts.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class QObject;

// Operates the application's windows from JSON commands, as a person would
// with mouse and keyboard, so that tests drive dialogs from outside the
// process. One command, one answer:
//   {"ui":"windows"}                        -> {"ret":[{"object","class","title","visible","active"},...]}
//                                           (active: the window that has the focus, whose
//                                           activation handlers have run)
//   {"ui":"get","path":P}                   -> {"ret":V,"enabled":B,"visible":B}
//   {"ui":"set","path":P,"text":T}          editor text set directly
//   {"ui":"type","path":P,"text":T}         key by key, through the key filters
//   {"ui":"key","path":P,"key":"Ctrl+A"}    one key ("Enter", "Backspace", ...)
//   {"ui":"select","path":P,"row":N}        selects and focuses a grid row
//   {"ui":"choose","path":P,"text":T}       picks a combo box item
//   {"ui":"edit","path":P,"row":R,"column":C,"text":T}
//                                           a grid cell through its editor
//   {"ui":"click","path":P}                 a button or menu action
//   {"ui":"check","path":P,"on":B}          a check box
// Commands that act answer {"ret":null} once their handlers returned; a
// failure answers {"error":"..."}. A path is a top-level window's
// objectName (or class name), then "/" and a descendant's objectName (the
// first match), as often as needed: "TfrmRemoteCfg/ListView1". A grid
// gives its rows as lists of cell texts, a memo its lines, a combo box
// {"items":[...],"text":T}, a status bar its panels' texts, a check box its
// state, anything else its text (a masked field its mask only). GUI thread.
namespace UiDriver {

QJsonObject execute(const QJsonObject& command);

// The object a path names, or null.
QObject* find(const QString& path);

// A prompt answer as scripts write it: "ok", "yes" (accepting), "cancel",
// "no" (refusing), {"text":T} (an input box), {"file":PATH} (a file
// chooser). False for anything else.
bool promptAnswerFromJson(const QJsonValue& json, PromptAnswer& answer);
// The answer a prompt got, in the same form; a masked input's text is
// never shown.
QJsonValue promptAnswerToJson(PromptKind kind, const PromptAnswer& answer);
// {"prompt":caption,"text":text,"answer":...}
QJsonObject promptLine(const PromptRequest& request, const PromptAnswer& answer);

} // namespace UiDriver
