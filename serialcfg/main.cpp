#include "platform/ui/UiDriverServer.h"
#include "serialcfg/Unit1.h"

#include <QApplication>

// RunSerialTool: the main window and the file transfer window (created with
// it), and the message loop until the main window closes.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quoricfg"));
    // Operated from outside when QUORI_UI_DRIVER names a socket path.
    const std::unique_ptr<UiDriverServer> driver = UiDriverServer::startFromEnvironment();
    TForm1 form;
    QObject::connect(&form, &TForm1::Closed, &app, &QApplication::quit, Qt::QueuedConnection);
    form.show();
    // Its port status and monitor start on activation: ask for it rather
    // than wait for the operator's first click.
    form.activateWindow();
    return app.exec();
}
