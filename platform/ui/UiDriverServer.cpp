#include "platform/ui/UiDriverServer.h"

#include "platform/ui/UiDriver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {

QByteArray Line(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

class UiDriverServer::ReportingPrompts : public Prompts {
public:
    explicit ReportingPrompts(UiDriverServer& server) : server_(server) {}

    PromptAnswer ask(const PromptRequest& request) override
    {
        const PromptAnswer answer = scripted.ask(request);
        server_.broadcast(Line(UiDriver::promptLine(request, answer)));
        return answer;
    }

    ScriptedPrompts scripted;

private:
    UiDriverServer& server_;
};

UiDriverServer::UiDriverServer(const QString& path)
    : server_(std::make_unique<QLocalServer>()), prompts_(std::make_unique<ReportingPrompts>(*this))
{
    QLocalServer::removeServer(path);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path))
        return;
    connect(server_.get(), &QLocalServer::newConnection, this, [this] { accept(); });
    scope_ = std::make_unique<ScopedPrompts>(*prompts_);
}

UiDriverServer::~UiDriverServer()
{
    scope_.reset();
    for (const QPointer<QLocalSocket>& c : clients_)
        delete c.data();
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
    if (!server->listening())
        return nullptr;
    return server;
}

void UiDriverServer::accept()
{
    while (QLocalSocket* client = server_->nextPendingConnection()) {
        clients_.removeIf([](const QPointer<QLocalSocket>& c) { return c.isNull(); });
        clients_.append(client);
        connect(client, &QLocalSocket::readyRead, this, [this, client] { readFrom(client); });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QObject::destroyed, this, [this, client] { pending_.remove(client); });
    }
}

void UiDriverServer::readFrom(QLocalSocket* client)
{
    const QPointer<QLocalSocket> guard(client);
    // Each line leaves the buffer before it is handled: a handler that waits
    // runs the loop, and the lines that come meanwhile are handled there.
    pending_[client] += client->readAll();
    for (;;) {
        QByteArray& now = pending_[client];
        const qsizetype nl = now.indexOf('\n');
        if (nl < 0)
            break;
        const QByteArray line = now.left(nl);
        now.remove(0, nl + 1);
        // Lines that came with this one are handled in the loop its handler
        // may run (a wait, a modal window): no more input may come to start
        // them there.
        if (now.contains('\n'))
            QTimer::singleShot(0, client, [this, client] { readFrom(client); });
        const QByteArray answer = handle(line);
        if (!guard)
            return;
        if (!answer.isEmpty())
            client->write(answer);
    }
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

void UiDriverServer::broadcast(const QByteArray& line)
{
    for (const QPointer<QLocalSocket>& c : clients_)
        if (c)
            c->write(line);
}
