#pragma once
#include "platform/com/Dispatch.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// What the script host does inside its handler of an event, so that a
// script can be a host that works inside its handlers (calls the control,
// runs a nested loop as a modal box does):
//   {"on":EVENT,"do":[STEP,...],"times":N}
// runs the steps inside the handler of EVENT the next N times it fires
// (N defaults to 1; "do":[] removes the reaction). A step is
//   {"call":NAME,"args":[...]}  a call as on its own line; an argument "$0",
//                               "$1", ... stands for that argument of the
//                               event
//   {"loop_ms":M}               a nested loop of M ms
// The request is answered {"on":EVENT,"times":N} (0 once removed). Each
// call's answer is printed {"in":EVENT,"ret":V,"out":[...]} (or with "hr"
// and "error"), before the event's own line. Loop thread.
class Reactions {
public:
    explicit Reactions(qcom::IDispatch* control) : control_(control) {}

    // One {"on":...} request, answered on standard output.
    void handle(const QJsonObject& request);
    // Runs the reaction to `event`, if one is left; `args` are the event's
    // arguments, first first.
    void run(const QString& event, const qcom::VARIANT* args, int count);

private:
    struct Reaction {
        QJsonArray steps;
        int times = 0;
    };
    qcom::IDispatch* control_;
    QHash<QString, Reaction> reactions_; // by event name
};
