#pragma once
// The console in process, as the program starts it: the control library
// registered into a registry file of the test's own, a working folder with
// zuze.ini and an SQLite database made from the repository's schema, the
// scripted prompts answering every box, and a fixed clock for log times.
// The console listens on its fixed port 65000: the console tests run each
// in a network namespace of its own (tests/support/own-network.sh). Its OPC
// bridge listens on a free port (opcPort()), and its COM1 names a device
// that does not exist unless a test sets QUORI_COM1 before the start.
#include "com/TempRegistry.h"
#include "support/LoopWait.h"
#include "support/ScriptedDtu.h"

#include "console/Console.h"
#include "console/ControlHost.h"
#include "console/DtuListModel.h"
#include "console/DtuListView.h"
#include "console/LogMemo.h"
#include "console/OpcBridge.h"

#include "engine/DataCenter.h"
#include "engine/automation/QuorilinkObject.h"
#include "engine/automation/QuorilinkServer.h"

#include "platform/codec/Cp936.h"
#include "platform/ui/ScriptedPrompts.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace consoletest {

inline constexpr int kServicePort = 65000;
inline const QString kNow = QStringLiteral("2024-05-01 10:00:00");

// A second connection to the console's database file, for the test's own
// rows and checks.
class TestDatabase {
public:
    explicit TestDatabase(const QString& path) : name_(QStringLiteral("test-") + path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.open();
    }
    ~TestDatabase()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }

    // Runs the repository's schema file, statement by statement.
    void createSchema()
    {
        QFile file(QStringLiteral(QUORI_CONSOLE_SCHEMA));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            text += line.section(QStringLiteral("--"), 0, 0) + QLatin1Char('\n');
        for (const QString& statement : text.split(QLatin1Char(';')))
            if (!statement.trimmed().isEmpty())
                exec(statement);
    }

    void exec(const QString& statement, const QVariantList& values = {})
    {
        QSqlQuery q(QSqlDatabase::database(name_));
        ASSERT_TRUE(q.prepare(statement)) << q.lastError().text().toStdString();
        for (const QVariant& v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    void addRtu(const QString& id, const QString& password, const QString& addr = {})
    {
        exec(QStringLiteral("insert into rtuinfo (RTUID, password, addr) values (?, ?, ?)"), {id, password, addr});
    }

    // Every row of a statement, each as its column texts ("" for NULL).
    QList<QStringList> rows(const QString& statement, const QVariantList& values = {})
    {
        QList<QStringList> out;
        QSqlQuery q(QSqlDatabase::database(name_));
        q.prepare(statement);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            return out;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            out << row;
        }
        return out;
    }

    QString onlineOf(const QString& id)
    {
        const auto r = rows(QStringLiteral("select online from rtuinfo where RTUID = ?"), {id});
        return r.isEmpty() ? QStringLiteral("<none>") : r.first().first();
    }

private:
    QString name_;
};

struct ConsoleTest : ::testing::Test {
    TempRegistry registry;
    QTemporaryDir folder;
    QString previousFolder;
    ScriptedPrompts prompts;
    std::unique_ptr<ScopedPrompts> scopedPrompts;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<Console> console;
    int terminated = 0;
    bool trayAvailable = true; // the desktop the console believes it runs on
    QByteArray previousCom1;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
        previousCom1 = qgetenv("QUORI_COM1");
        qputenv("QUORI_COM1", path(QStringLiteral("no-com1")).toLocal8Bit());
        scopedPrompts = std::make_unique<ScopedPrompts>(prompts);
        ASSERT_EQ(DllRegisterServer(), qcom::S_OK); // what the program does first
    }
    void TearDown() override
    {
        console.reset();
        db.reset();
        scopedPrompts.reset();
        QDir::setCurrent(previousFolder);
        if (previousCom1.isEmpty())
            qunsetenv("QUORI_COM1");
        else
            qputenv("QUORI_COM1", previousCom1);
    }

    QString path(const QString& name) const { return folder.filePath(name); }

    void writeFile(const QString& name, const QByteArray& text)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // zuze.ini naming console.sqlite, and that database with empty tables.
    void prepareFolder()
    {
        writeFile(QStringLiteral("zuze.ini"), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=console.sqlite");
        db = std::make_unique<TestDatabase>(path(QStringLiteral("console.sqlite")));
        db->createSchema();
    }

    void start()
    {
        TfrmMain::Hooks hooks;
        hooks.now = [] { return QDateTime::fromString(kNow, QStringLiteral("yyyy-MM-dd hh:mm:ss")); };
        hooks.terminate = [this] { ++terminated; };
        hooks.opcPort = 0;
        hooks.trayAvailable = [this] { return trayAvailable; };
        console = std::make_unique<Console>(std::move(hooks));
    }

    int opcPort() { return main().ServerSocket1().port(); }

    TfrmMain& main() { return console->frmMain; }
    ControlHost& control() { return main().Quorilink1(); }
    DtuListModel& list() { return main().ListView1().model(); }
    QStringList log() { return main().Memo1().lines(); }
    TDataCenter& engine() { return *static_cast<QuorilinkObject*>(control().control())->control().engine(); }

    template <class T = QAction>
    T* component(const char* name)
    {
        T* c = main().findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // A menu item or button as the operator uses it.
    void click(const char* name)
    {
        if (auto* action = main().findChild<QAction*>(QLatin1String(name)))
            action->trigger();
        else if (auto* button = main().findChild<QPushButton*>(QLatin1String(name)))
            button->click();
        else
            ADD_FAILURE() << "no component " << name;
    }

    QStringList messages()
    {
        QStringList texts;
        for (const ScriptedPrompts::Shown& s : prompts.shown())
            texts << s.text;
        return texts;
    }

    QStringList captions()
    {
        QStringList ids;
        for (int r = 0; r < list().rowCount(); ++r)
            ids << list().caption(r);
        return ids;
    }

    // The outbox's items read as code page 936 text.
    QStringList opcLines()
    {
        QStringList lines;
        for (const QByteArray& item : main().Outbox().items())
            lines << Cp936::toUnicode(item);
        return lines;
    }
    QStringList takeOpcLines()
    {
        QStringList lines = opcLines();
        main().Outbox().takeAll();
        return lines;
    }

    void select(const QStringList& ids)
    {
        main().ListView1().clearSelection();
        for (const QString& id : ids)
            main().ListView1().selectRow(list().rowOf(id));
    }

    // A DTU on loopback, logged in to the console's service port.
    std::unique_ptr<quoritest::ScriptedTcpDtu> loginDtu(const QByteArray& id, const QByteArray& password = "123456",
                                                       const QByteArray& version = {})
    {
        auto dtu = std::make_unique<quoritest::ScriptedTcpDtu>();
        EXPECT_TRUE(dtu->connect(kServicePort));
        dtu->login(id, password, LoginLayout::FullLength, 0, 0, {}, version);
        return dtu;
    }
};

// An OPC client on loopback: it sends command blocks and keeps every byte
// the console sends it.
class OpcClient {
public:
    OpcClient()
    {
        client.onConnected = [this] { connected = true; };
        client.onDisconnected = [this] { closed = true; };
        client.onError = [this](int) { closed = true; };
        client.onRead = [this](const QByteArray& d) { received += d; };
    }
    // From the local address when one is named (another loopback address:
    // another machine to the console).
    bool connect(int port, const QString& from = QString())
    {
        client.connectTo(QStringLiteral("127.0.0.1"), uint16_t(port), from);
        return quoritest::waitUntil([this] { return connected || closed; }) && connected;
    }
    void send(const QByteArray& bytes) { client.send(bytes); }
    // Waits until what was received contains the bytes.
    bool waitFor(const QByteArray& bytes, int ms = 5000)
    {
        return quoritest::waitUntil([&] { return received.contains(bytes); }, ms);
    }

    quori::net::TcpClient client;
    bool connected = false;
    bool closed = false;
    QByteArray received;
};

} // namespace consoletest
