// quoridesk: the operator's data center. It registers the control library
// it links against, creates the control by class identifier like any host,
// loads the DTU registry from the database that zuze.ini (in the current
// folder) names, and starts the service on port 65000. Without a display
// it runs on Qt's offscreen platform, and every log line and every message
// also goes to standard output. With QUORI_UI_DRIVER naming a socket path,
// its windows can be driven from outside (platform/ui/UiDriverServer.h).
// SIGINT and SIGTERM end it cleanly (TfrmMain::ShutDown). One console per
// working folder: a second start there says which process holds it and
// ends with status 2, before it touches the database or any port.
#include "console/Console.h"
#include "console/ControlHost.h"
#include "console/Messages.h"
#include "console/WorkingFolderLock.h"

#include "engine/automation/QuorilinkServer.h"

#include "platform/ui/ExitSignals.h"
#include "platform/ui/ProgramStart.h"
#include "platform/ui/Prompts.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    DllRegisterServer(); // first of all, at every start; the result is not examined

    ProgramStart::ChoosePlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(ApplicationTitle());
    // Closing the window never ends the program; it ends through "退出系统".
    QApplication::setQuitOnLastWindowClosed(false);
    const ProgramStart start(app);
    WorkingFolderLock folderLock;
    if (!folderLock.take(QDir::currentPath())) {
        Prompts::current().message(ApplicationTitle(), folderLock.refusal());
        return 2;
    }
    // From here a signal waits for the loop: the registry loaded below is
    // never left half written.
    ExitSignals exitSignals;

    TfrmMain::Hooks hooks;
    if (start.headless())
        hooks.echoLog = &ProgramStart::PrintLine;
    std::unique_ptr<Console> console;
    try {
        console = std::make_unique<Console>(std::move(hooks));
    } catch (const ControlCallError& e) {
        std::fprintf(stderr, "quoridesk: the control cannot be created: %s\n", e.what());
        return 1;
    }
    exitSignals.onSignal = [&console] { console->frmMain.ShutDown(); };
    console->frmMain.show();
    return app.exec();
}
