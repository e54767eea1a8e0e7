// quorisim: the virtual DTU. Without a display it runs on Qt's offscreen
// platform and prints its log lines on standard output; its window is then
// operated through the window driver (QUORI_UI_DRIVER). SIGINT and SIGTERM
// end it through its loop, so that the driver's socket file goes with it.
#include "platform/ui/ExitSignals.h"
#include "platform/ui/ProgramStart.h"
#include "vdtu/Form1.h"

#include <QApplication>

int main(int argc, char** argv)
{
    ProgramStart::ChoosePlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorisim"));
    ExitSignals exitSignals;
    // exit(), not quit(): a window that refuses to close (logged in)
    // cannot hold the program.
    exitSignals.onSignal = [] { QCoreApplication::exit(0); };
    const ProgramStart start(app);
    TForm1 form;
    if (start.headless())
        form.setLogEcho(&ProgramStart::PrintLine);
    form.show();
    return app.exec();
}
