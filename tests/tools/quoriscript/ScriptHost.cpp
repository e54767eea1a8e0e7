#include "ScriptHost.h"
#include "Calls.h"
#include "EventPrinter.h"
#include "JsonVariants.h"
#include "UiCommands.h"

#include "platform/com/TypeInfo.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <unistd.h>
#include <vector>

using namespace qcom;
using quoriscript::writeLine;

namespace {

constexpr int kStdin = 0;

void writeError(const QString& text)
{
    writeLine({{QStringLiteral("error"), text}});
}

} // namespace

ScriptHost::ScriptHost(ComPtr<IDispatch> control, ComPtr<IConnectionPoint> events)
    : control_(std::move(control)), reactions_(control_.get()), events_(std::move(events))
{
}

ScriptHost::~ScriptHost()
{
    if (events_ && cookie_)
        events_->Unadvise(cookie_);
}

bool ScriptHost::start()
{
    auto sink = ComPtr<EventPrinter>::attach(new EventPrinter(&reactions_));
    if (FAILED(events_->Advise(sink.get(), &cookie_)))
        return false;
    input_ = std::make_unique<QSocketNotifier>(kStdin, QSocketNotifier::Read);
    QObject::connect(input_.get(), &QSocketNotifier::activated, this, [this] { readInput(); });
    return true;
}

void ScriptHost::readInput()
{
    char buffer[4096];
    const ssize_t n = ::read(kStdin, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n > 0) {
        pending_.append(buffer, qsizetype(n));
    } else {
        // End of input (or an unreadable one): what is left is the last line.
        input_->setEnabled(false);
        if (!pending_.isEmpty() && !pending_.endsWith('\n'))
            pending_.append('\n');
        atEnd_ = true;
    }
    processLines();
}

void ScriptHost::processLines()
{
    // Each line leaves the buffer before it is handled, so a handler that
    // runs the loop may handle the lines after it there.
    for (qsizetype nl = pending_.indexOf('\n'); !ended_ && nl >= 0; nl = pending_.indexOf('\n')) {
        const QByteArray line = pending_.left(nl);
        pending_.remove(0, nl + 1);
        // Lines read with this one are handled in the loop its handler may
        // run (a wait, a modal window): no more input may come to start them.
        if (pending_.contains('\n'))
            QTimer::singleShot(0, this, [this] { processLines(); });
        handleLine(line);
    }
    if (atEnd_ && !ended_ && pending_.isEmpty())
        finish();
}

void ScriptHost::handleLine(const QByteArray& line)
{
    if (line.trimmed().isEmpty())
        return;
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parse);
    if (parse.error != QJsonParseError::NoError) {
        writeError(QStringLiteral("not JSON: ") + parse.errorString());
        return;
    }
    if (!doc.isObject()) {
        writeError(QStringLiteral("a request is a JSON object"));
        return;
    }
    const QJsonObject request = doc.object();
    // A window command whatever else it carries: a check box's command has
    // an "on" of its own.
    if (prompts_ && request.contains(QStringLiteral("ui"))) {
        quoriscript::handleUiRequest(request, *prompts_);
        return;
    }
    if (request.contains(QStringLiteral("on"))) {
        reactions_.handle(request);
        return;
    }
    if (request.contains(QStringLiteral("quit"))) {
        if (request.value(QStringLiteral("quit")) != QJsonValue(true) || request.size() != 1) {
            writeError(QStringLiteral("quit is {\"quit\":true}"));
            return;
        }
        finish();
        return;
    }
    if (prompts_ && quoriscript::handleUiRequest(request, *prompts_))
        return;
    if (!request.contains(QStringLiteral("call"))) {
        writeError(QStringLiteral("a request has \"call\", \"on\", \"ui\", \"answer\" or \"quit\""));
        return;
    }
    call(request);
}

void ScriptHost::call(const QJsonObject& request)
{
    writeLine(quoriscript::callByName(control_.get(), request.value(QStringLiteral("call")),
                                      request.value(QStringLiteral("args"))));
}

void ScriptHost::finish()
{
    if (ended_)
        return;
    ended_ = true;
    if (input_)
        input_->setEnabled(false);
    if (events_ && cookie_)
        events_->Unadvise(cookie_);
    cookie_ = 0;
    QCoreApplication::quit();
}
