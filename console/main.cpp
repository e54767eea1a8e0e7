// quoridesk: the operator's data center. It registers the control library
// it links against, creates the control by class identifier like any host,
// loads the DTU registry from the database that zuze.ini (in the current
// folder) names, and starts the service on port 65000. Without a display
// (Qt's offscreen or minimal platform) every log line and every message
// also goes to standard output. With QUORI_UI_DRIVER naming a socket path,
// its windows can be driven from outside (platform/ui/UiDriverServer.h).
#include "console/Console.h"
#include "console/ControlHost.h"
#include "console/HeadlessPrompts.h"
#include "console/Messages.h"

#include "engine/automation/QuorilinkServer.h"

#include "platform/ui/UiDriverServer.h"

#include <QApplication>
#include <cstdio>
#include <memory>

namespace {

void printLine(const QString& line)
{
    const QByteArray text = line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

bool withoutDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

} // namespace

int main(int argc, char** argv)
{
    DllRegisterServer(); // first of all, at every start; the result is not examined

    QApplication app(argc, argv);
    QApplication::setApplicationName(ApplicationTitle());
    // Closing the window never ends the program; it ends through "退出系统".
    QApplication::setQuitOnLastWindowClosed(false);

    const bool headless = withoutDisplay();
    HeadlessPrompts headlessPrompts(printLine);
    std::unique_ptr<ScopedPrompts> prompts;
    if (headless)
        prompts = std::make_unique<ScopedPrompts>(headlessPrompts);
    // A driven program's prompts are answered through the driver.
    const std::unique_ptr<UiDriverServer> driver = UiDriverServer::startFromEnvironment();

    TfrmMain::Hooks hooks;
    if (headless)
        hooks.echoLog = printLine;
    std::unique_ptr<Console> console;
    try {
        console = std::make_unique<Console>(std::move(hooks));
    } catch (const ControlCallError& e) {
        std::fprintf(stderr, "quoridesk: the control cannot be created: %s\n", e.what());
        return 1;
    }
    console->frmMain.show();
    return app.exec();
}
