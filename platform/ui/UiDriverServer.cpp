#include "platform/ui/UiDriverServer.h"

#include "platform/ui/TerminalLines.h"
#include "platform/ui/UiDriver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cstdio>
#include <utility>

namespace {

QByteArray Line(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// As a program without a display prints its boxes: "[caption] text".
void PrintPrompt(const PromptRequest& request)
{
    WriteTerminalLine(stdout, QStringLiteral("[") + request.caption + QStringLiteral("] ") + request.text);
}

// Whether a running program answers on the socket file at `path`.
bool SomeoneListensOn(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool answered = probe.waitForConnected(1000);
    probe.abort();
    return answered;
}

} // namespace

class UiDriverServer::ReportingPrompts : public Prompts {
public:
    explicit ReportingPrompts(UiDriverServer& server) : server_(server) {}

    PromptAnswer ask(const PromptRequest& request) override
    {
        const PromptAnswer answer = scripted.ask(request);
        PrintPrompt(request);
        server_.report(Line(UiDriver::promptLine(request, answer)));
        return answer;
    }

    ScriptedPrompts scripted;

private:
    UiDriverServer& server_;
};

UiDriverServer::UiDriverServer(const QString& path)
    : server_(std::make_unique<QLocalServer>()), prompts_(std::make_unique<ReportingPrompts>(*this))
{
    if (SomeoneListensOn(path)) {
        failure_ = QStringLiteral("the socket is in use by another program");
        return;
    }
    QLocalServer::removeServer(path); // a stale file: nobody listens there
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        failure_ = server_->errorString();
        return;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] { accept(); });
    scope_ = std::make_unique<ScopedPrompts>(*prompts_);
}

UiDriverServer::~UiDriverServer()
{
    scope_.reset();
    for (const QPointer<QLocalSocket>& c : clients_)
        delete c.data();
    server_->close(); // removes the socket file it made
}

bool UiDriverServer::listening() const
{
    return server_->isListening();
}

std::unique_ptr<UiDriverServer> UiDriverServer::startFromEnvironment()
{
    const QString path = qEnvironmentVariable("QUORI_UI_DRIVER");
    if (path.isEmpty())
        return nullptr;
    auto server = std::make_unique<UiDriverServer>(path);
    if (!server->listening()) {
        WriteTerminalLine(stderr, QStringLiteral("window driver not started on ") + path + QStringLiteral(": ") +
                                      server->failure());
        return nullptr;
    }
    return server;
}

void UiDriverServer::accept()
{
    while (QLocalSocket* client = server_->nextPendingConnection()) {
        clients_.removeIf([](const QPointer<QLocalSocket>& c) { return c.isNull(); });
        clients_.append(client);
        connect(client, &QLocalSocket::readyRead, this, [this, client] { readFrom(client); });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QObject::destroyed, this, [this, client] {
            pending_.remove(client);
            lineQueued_.remove(client);
        });
        // What was shown while nobody listened (a box at start) goes to the
        // first one to come.
        for (const QByteArray& line : std::exchange(unheard_, {}))
            client->write(line);
    }
}

void UiDriverServer::readFrom(QLocalSocket* client)
{
    // Lines are handled from the loop, never inside this slot: the socket
    // does not report new bytes while its own report is on the stack, so a
    // handler that waits (for a device, in a modal window) could not be
    // reached by the lines sent meanwhile.
    QByteArray& buffered = pending_[client];
    buffered += client->readAll();
    if (buffered.contains('\n') && !lineQueued_.contains(client)) {
        lineQueued_.insert(client);
        QTimer::singleShot(0, client, [this, client] { handleNextLine(client); });
    }
}

void UiDriverServer::handleNextLine(QLocalSocket* client)
{
    lineQueued_.remove(client);
    QByteArray& buffered = pending_[client];
    const qsizetype nl = buffered.indexOf('\n');
    if (nl < 0)
        return;
    // Each line leaves the buffer before it is handled, and the next one is
    // queued first: a handler that runs the loop handles it there.
    const QByteArray line = buffered.left(nl);
    buffered.remove(0, nl + 1);
    if (buffered.contains('\n')) {
        lineQueued_.insert(client);
        QTimer::singleShot(0, client, [this, client] { handleNextLine(client); });
    }
    const QPointer<QLocalSocket> guard(client);
    const QByteArray answer = handle(line);
    if (guard && !answer.isEmpty())
        client->write(answer);
}
QByteArray UiDriverServer::handle(const QByteArray& line)
{
    if (line.trimmed().isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return Line({{QStringLiteral("error"), QStringLiteral("not a JSON object")}});
    const QJsonObject request = doc.object();
    if (request.contains(QStringLiteral("ui")))
        return Line(UiDriver::execute(request));
    if (request.contains(QStringLiteral("answer"))) {
        PromptAnswer answer;
        if (!UiDriver::promptAnswerFromJson(request.value(QStringLiteral("answer")), answer))
            return Line({{QStringLiteral("error"), QStringLiteral("not a prompt answer")}});
        prompts_->scripted.queue(answer);
        return Line({{QStringLiteral("ret"), QJsonValue::Null}});
    }
    return Line({{QStringLiteral("error"), QStringLiteral("a line has \"ui\" or \"answer\"")}});
}

void UiDriverServer::report(const QByteArray& line)
{
    bool heard = false;
    for (const QPointer<QLocalSocket>& c : clients_)
        if (c && c->state() == QLocalSocket::ConnectedState) {
            c->write(line);
            heard = true;
        }
    if (heard)
        return;
    unheard_.append(line);
    if (unheard_.size() > KeptPromptLines)
        unheard_.removeFirst();
}
