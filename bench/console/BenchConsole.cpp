/*
 * Sets up a console in this process for the benchmark and reports through `failure_` what went
 * wrong. The constructor works in this order: it makes a temporary folder, points the registry and
 * COM1 variables into it and makes it the working folder, then writes zuze.ini and a SQLite
 * database with one rtuinfo row per DTU. It then scopes the scripted prompts, registers the
 * server, creates and shows the main window, and restarts the service on a free port. `handled`
 * reads the per-DTU received counter from the window's list, and `RunLoopUntil` spins the Qt loop
 * until a condition holds.
 */
#include "bench/console/BenchConsole.h"

#include "console/Console.h"
#include "console/DtuListModel.h"
#include "console/DtuListView.h"

#include "engine/automation/QuorilinkServer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Creates the database from the schema script with the DTUs in rtuinfo.
QString makeDatabase(const QString& path, const QList<QByteArray>& ids, const QByteArray& password)
{
    // A named connection keeps this setup apart from the default connection; the inner block
    // destroys the database and query handles before `removeDatabase`, which Qt expects to be
    // called with no live handles on the connection.
    const QString name = QStringLiteral("bench-setup");
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QFile schema(QStringLiteral(QUORI_CONSOLE_SCHEMA));
        if (!db.open() || !schema.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot make the database");
        } else {
            QString text;
            // Everything after "--" on each line is cut, so the later split at ';' does not run
            // comment text as SQL.
            for (const QString& line : QString::fromUtf8(schema.readAll()).split(QLatin1Char('\n')))
                text += line.section(QStringLiteral("--"), 0, 0) + QLatin1Char('\n');
            QSqlQuery q(db);
            // Every non-empty statement runs even after one fails; `error` keeps only the last
            // failure's text, and an empty result means every step succeeded.
            for (const QString& statement : text.split(QLatin1Char(';')))
                if (!statement.trimmed().isEmpty() && !q.exec(statement))
                    error = q.lastError().text();
            // Each DTU gets the same password and address; a failed insert also only overwrites
            // `error`.
            for (const QByteArray& id : ids) {
                q.prepare(QStringLiteral("insert into rtuinfo (RTUID, password, addr) values (?, ?, ?)"));
                q.addBindValue(QString::fromLatin1(id));
                q.addBindValue(QString::fromLatin1(password));
                q.addBindValue(QStringLiteral("测试楼"));
                if (!q.exec())
                    error = q.lastError().text();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

// A port nobody listens on now: bound with port 0 and read back.
uint16_t freePort()
{
    // Returns 0 on any failure; callers get the port in host byte order.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    socklen_t size = sizeof at;
    uint16_t port = 0;
    // The zeroed address binds to any interface with port 0, so the kernel picks the port, and
    // getsockname reads it back; the socket is closed before returning so the service can bind it.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0)
        port = ntohs(at.sin_port);
    ::close(fd);
    return port;
}

} // namespace

// Each early return leaves `failure_` set and the later members empty, which the destructor and
// `failure()` both allow for.
BenchConsole::BenchConsole(const QList<QByteArray>& ids, const QByteArray& password)
{
    if (!folder_.isValid()) {
        failure_ = QStringLiteral("no temporary folder");
        return;
    }
    qputenv("QUORI_REGISTRY", QFile::encodeName(folder_.filePath(QStringLiteral("registry"))));
    // COM1 is pointed at a path inside the fresh folder that nothing here creates.
    qputenv("QUORI_COM1", QFile::encodeName(folder_.filePath(QStringLiteral("no-com1"))));
    // The old folder is saved before changing it, so the destructor restores it only when
    // construction got this far.
    previousFolder_ = QDir::currentPath();
    QDir::setCurrent(folder_.path());
    QFile ini(folder_.filePath(QStringLiteral("zuze.ini")));
    if (!ini.open(QIODevice::WriteOnly)) {
        failure_ = QStringLiteral("cannot write zuze.ini");
        return;
    }
    // The data source is a bare file name, so it resolves against the working folder set above.
    ini.write("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=console.sqlite");
    ini.close();
    failure_ = makeDatabase(folder_.filePath(QStringLiteral("console.sqlite")), ids, password);
    if (!failure_.isEmpty())
        return;

    // The prompt scope is in place before registration and before the console exists, so any
    // prompt they raise is answered from `prompts_`.
    scope_ = std::make_unique<ScopedPrompts>(prompts_);
    if (DllRegisterServer() != qcom::S_OK) {
        failure_ = QStringLiteral("DllRegisterServer failed");
        return;
    }
    TfrmMain::Hooks hooks;
    hooks.opcPort = 0;
    hooks.trayAvailable = [] { return false; };
    console_ = std::make_unique<Console>(std::move(hooks));
    TfrmMain& window = console_->frmMain;
    window.show();

    // The operator's way to another port: stop, the port prompt, start.
    port_ = freePort();
    // A running service (its timer active) is stopped first, so the start below takes the new
    // port.
    if (window.Timer1().isActive())
        window.btStopServiceClick();
    // The port text is queued before `N3Click`, which consumes it as the answer to the port
    // prompt.
    prompts_.queueText(QString::number(port_));
    window.N3Click();
    window.btStartServiceClick();
    // Later checks overwrite `failure_`, so the last failing check is the one reported.
    if (!window.Timer1().isActive() || window.ServicePort() != port_)
        failure_ = QStringLiteral("the service did not start on port %1").arg(port_);
    for (const QByteArray& id : ids)
        if (window.ListView1().model().rowOf(QString::fromLatin1(id)) < 0)
            failure_ = QStringLiteral("%1 is not listed").arg(QString::fromLatin1(id));
}

BenchConsole::~BenchConsole()
{
    // The console goes first, while the scripted prompts still answer anything it asks during
    // teardown; the working folder is restored last.
    console_.reset();
    scope_.reset();
    if (!previousFolder_.isEmpty())
        QDir::setCurrent(previousFolder_);
}

TfrmMain& BenchConsole::main() const
{
    return console_->frmMain;
}

int BenchConsole::handled(const QByteArray& id) const
{
    const DtuListModel& list = console_->frmMain.ListView1().model();
    const int row = list.rowOf(QString::fromLatin1(id));
    // An ID with no row counts as 0 handled packets.
    return row < 0 ? 0 : list.subItem(row, DtuListModel::ReceivedCount).toInt();
}

bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs)
{
    // When `done` already holds, no loop is entered.
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // The single shot has `loop` as its context, so it is dropped if the loop ends first; the
    // final `done()` is the result either way.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    look.start();
    loop.exec();
    return done();
}
