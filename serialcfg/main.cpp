#include "platform/ui/ExitSignals.h"
#include "platform/ui/ProgramStart.h"
#include "serialcfg/Unit1.h"

#include <QApplication>

// RunSerialTool: the main window and the file transfer window (created with
// it), and the message loop until the main window closes. Without a display
// it runs on Qt's offscreen platform, operated through the window driver
// (QUORI_UI_DRIVER). SIGINT and SIGTERM end it through its loop, so that
// the driver's socket file goes with it.
int main(int argc, char** argv)
{
    ProgramStart::ChoosePlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quoricfg"));
    ExitSignals exitSignals;
    // exit(), not quit(): no window's close handler can hold the program.
    exitSignals.onSignal = [] { QCoreApplication::exit(0); };
    const ProgramStart start(app);
    TForm1 form;
    QObject::connect(&form, &TForm1::Closed, &app, &QApplication::quit, Qt::QueuedConnection);
    form.show();
    // Its port status and monitor start on activation: ask for it rather
    // than wait for the operator's first click.
    form.activateWindow();
    return app.exec();
}
