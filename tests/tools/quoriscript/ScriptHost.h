#pragma once
#include "platform/com/ComPtr.h"
#include "platform/com/ConnectionPoint.h"

#include "Reactions.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <memory>

class PromptPrinter;
class QSocketNotifier;

// Drives one control from JSON lines on standard input, one request per
// line, while the Qt loop runs:
//   {"call":"AddDTU","args":["ABC00001","123456"]}  a call by name
//   {"ui":...}, {"answer":A}                         window commands and
//                                                    prompt answers (UiCommands.h)
//   {"quit":true}                                    ends the loop
// and answers each call with one line on standard output:
//   {"ret":V,"out":[...]}   the value (null when the method has none) and
//                           every by-reference argument after the call, in
//                           argument order
//   {"hr":H,"error":"..."}  a failed call status and its error text
// A line that is not a request gets {"error":"..."}; the host goes on.
// A request is answered when its handler returns; lines that arrive while
// a handler runs the loop (a dialog waiting for its device) are handled
// inside that wait, as a person's clicks would be. Loop thread.
class ScriptHost : public QObject {
public:
    // `control` is the control's IDispatch; `events` is where the host
    // connects its sink.
    ScriptHost(qcom::ComPtr<qcom::IDispatch> control, qcom::ComPtr<qcom::IConnectionPoint> events);
    ~ScriptHost() override;

    // Connects the event sink and starts reading standard input. False when
    // the control refuses the sink.
    bool start();
    // Where {"answer":A} lines queue their answers (not owned).
    void setPrompts(PromptPrinter* prompts) { prompts_ = prompts; }

    // One request line, answered on standard output (public for tests).
    void handleLine(const QByteArray& line);

private:
    void readInput();
    void processLines();
    void call(const QJsonObject& request);
    void finish();

    qcom::ComPtr<qcom::IDispatch> control_;
    Reactions reactions_; // {"on":...} requests (Reactions.h)
    qcom::ComPtr<qcom::IConnectionPoint> events_;
    uint32_t cookie_ = 0;
    std::unique_ptr<QSocketNotifier> input_;
    PromptPrinter* prompts_ = nullptr;
    QByteArray pending_;
    bool atEnd_ = false; // standard input is closed
    bool ended_ = false;
};
