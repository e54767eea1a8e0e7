#include "platform/ui/ProgramStart.h"
#include "serialcfg/Unit1.h"

#include <QApplication>

// RunSerialTool: the main window and the file transfer window (created with
// it), and the message loop until the main window closes. Without a display
// it runs on Qt's offscreen platform, operated through the window driver
// (QUORI_UI_DRIVER).
int main(int argc, char** argv)
{
    ProgramStart::ChoosePlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quoricfg"));
    const ProgramStart start(app);
    TForm1 form;
    QObject::connect(&form, &TForm1::Closed, &app, &QApplication::quit, Qt::QueuedConnection);
    form.show();
    // Its port status and monitor start on activation: ask for it rather
    // than wait for the operator's first click.
    form.activateWindow();
    return app.exec();
}
