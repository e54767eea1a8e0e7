#include "platform/ui/UiDriverServer.h"
#include "vdtu/Form1.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorisim"));
    // Operated from outside when QUORI_UI_DRIVER names a socket path.
    const std::unique_ptr<UiDriverServer> driver = UiDriverServer::startFromEnvironment();
    TForm1 form;
    form.show();
    return app.exec();
}
