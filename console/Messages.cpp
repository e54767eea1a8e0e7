#include "console/Messages.h"

#include "platform/ui/Prompts.h"

#include <exception>
#include <stdexcept>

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

int StrToInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return value;
}
