#include "console/Messages.h"

#include "platform/ui/Prompts.h"

#include <exception>

QString ApplicationTitle()
{
    return QStringLiteral("RA-DERA Vedavo");
}

void ShowMessage(const QString& text, QWidget* parent)
{
    Prompts::current().message(ApplicationTitle(), text, parent);
}

void ShowApplicationError(const QString& text, QWidget* parent)
{
    Prompts::current().message(ApplicationTitle(), text, parent);
}

void RunCommand(const std::function<void()>& command, QWidget* parent)
{
    try {
        command();
    } catch (const std::exception& e) {
        ShowApplicationError(QString::fromUtf8(e.what()), parent);
    } catch (...) {
        ShowApplicationError(QStringLiteral("unknown failure"), parent);
    }
}
