/*
 * Routes messages and error boxes through the prompt layer and holds one process-wide ErrorBox
 * record. While an error box is open, any further error, whether shown directly or posted, goes
 * through logBehindBox. There, a run of equal texts is folded into one count line and logged
 * through the callback set by SetApplicationErrorLog. The record is reset by a guard when the box
 * returns. RunCommand and StrToInt turn exceptions and bad numbers into those error boxes.
 */
#include "console/Messages.h"

#include "platform/ui/Prompts.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <stdexcept>

namespace {

// The error box that is open, and the errors that came meanwhile.
struct ErrorBox {
    bool open = false;
    QString counted; // the text whose repeats are counted
    int repeats = 0;
    std::function<void(const QString&)> log;
};

ErrorBox& errorBox()
{
    // A function-local static, created on first use and shared by every function here.
    static ErrorBox box;
    return box;
}

void logError(const QString& line)
{
    if (errorBox().log)
        errorBox().log(line);
}

void logRepeats()
{
    // Logs one line for the counted repeats, if any, and resets the count; the counted text itself
    // stays.
    ErrorBox& box = errorBox();
    if (box.repeats > 0)
        logError(box.counted + QStringLiteral(" …(%1 more)").arg(box.repeats));
    box.repeats = 0;
}

// An error while the box is open.
void logBehindBox(const QString& text)
{
    ErrorBox& box = errorBox();
    // Once the box shows text X, the errors A, A, A and B log "A", then "A …(2 more)", then "B".
    if (text == box.counted) {
        ++box.repeats;
        return;
    }
    logRepeats();
    box.counted = text;
    logError(text);
}

} // namespace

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
    ErrorBox& box = errorBox();
    if (box.open) {
        logBehindBox(text);
        return;
    }
    box.open = true;
    box.counted = text; // the box shows it: only its repeats are logged
    box.repeats = 0;
    // Its destructor runs whether the message returns or throws, so the box is always marked
    // closed and its repeats always logged.
    struct Closed {
        ~Closed()
        {
            logRepeats();
            errorBox().open = false;
            errorBox().counted.clear();
        }
    } closed;
    Prompts::current().message(ApplicationTitle(), text, parent);
}

void PostApplicationError(const QString& text, QWidget* parent)
{
    if (errorBox().open) {
        logBehindBox(text);
        return;
    }
    // With the parent as context, the posted call is dropped if the parent is destroyed first;
    // without one, the application object serves.
    QObject* context = parent ? static_cast<QObject*>(parent) : QCoreApplication::instance();
    // The open check is repeated when the post runs, so an error box that opened meanwhile sends
    // this text to the log.
    QTimer::singleShot(0, context, [text, parent] { ShowApplicationError(text, parent); });
}

void SetApplicationErrorLog(std::function<void(const QString& line)> log)
{
    errorBox().log = std::move(log);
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
    // Base 10 only: hex or other text fails the conversion and throws.
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return value;
}
