#pragma once
// The built quoridesk program in a working folder of its own, prepared by
// its script as the run command prepares it, without a display, operated
// from outside the process: through its window driver socket, its printed
// log, and its fixed ports (the console's tests run each in a network
// namespace of their own).
#include "ConsoleFixture.h"
#include "support/DrivenProgram.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace consoletest {

inline bool PrepareDesk(const QString& folder)
{
    QProcess script;
    script.start(QStringLiteral("bash"), {QStringLiteral(QUORI_PREPARE_DESK), folder});
    return script.waitForFinished(30000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

struct DeskProgram {
    TempRegistry registry; // the program registers the control here
    QTemporaryDir scratch;
    QString folder = scratch.filePath(QStringLiteral("desk"));
    QString database = folder + QStringLiteral("/quoridesk.sqlite");
    QByteArray output; // what it printed; before the program, whose end may still print
    quoritest::DrivenProgram program;

    // The folder prepared, with one DTU in rtuinfo.
    bool prepare()
    {
        if (!PrepareDesk(folder))
            return false;
        TestDatabase db(database);
        db.addRtu(QStringLiteral("DTU00001"), QStringLiteral("123456"));
        return true;
    }
    // Starts the program in the folder with the settings and waits until
    // its service runs.
    bool start(const QProcessEnvironment& settings = {})
    {
        QObject::connect(&program.process, &QProcess::readyReadStandardOutput,
                         [this] { output += program.process.readAllStandardOutput(); });
        QProcessEnvironment env = settings;
        if (!env.contains(QStringLiteral("QUORI_COM1")))
            env.insert(QStringLiteral("QUORI_COM1"), QStringLiteral("/nonexistent/com1"));
        return program.start(quoritest::BuiltProgram(QStringLiteral("quoridesk")), {}, folder, env)
            && quoritest::waitUntil([&] { return printed(QStringLiteral(" 服务启动成功,服务端口号=65000")); }, 30000);
    }
    bool printed(const QString& text) const { return QString::fromUtf8(output).contains(text); }
    int timesPrinted(const QString& text) const { return int(QString::fromUtf8(output).count(text)); }
};

} // namespace consoletest
