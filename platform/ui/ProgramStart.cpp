#include "platform/ui/ProgramStart.h"

#include "platform/ui/TerminalLines.h"
#include "platform/ui/UiDriverServer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isSet(const char* name)
{
    return !qEnvironmentVariableIsEmpty(name);
}

// A folder of this user's only, made when missing: a directory (not a
// link) owned by the user, closed to everyone else.
bool privateFolder(const QByteArray& path)
{
    ::mkdir(path.constData(), 0700);
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 0777) == 0700 || ::chmod(path.constData(), 0700) == 0;
}

QtMessageHandler previousHandler = nullptr;
bool handlerInstalled = false;

// The offscreen platform has no window manager to take a window's size
// hints, and says so each time a layout sets a window's least size: a
// warning about nothing the operator can act on. Every other message goes
// on as before.
void headlessMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
    else
        WriteTerminalLine(stderr, qFormatLogMessage(type, context, message));
}

} // namespace

void ProgramStart::ChoosePlatform()
{
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY") && !isSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a login session (a server reached over ssh, a service) there
    // is no runtime folder; Qt would warn at every start and fall back to
    // one of its own in the temporary folder. A private one of the same
    // kind, named for this user, is made instead; one that is not safely
    // ours is left to Qt.
    if (!isSet("XDG_RUNTIME_DIR")) {
        QByteArray tmp = qgetenv("TMPDIR");
        if (tmp.isEmpty())
            tmp = "/tmp";
        const QByteArray folder = tmp + "/quori-runtime-" + QByteArray::number(qulonglong(::geteuid()));
        if (privateFolder(folder))
            qputenv("XDG_RUNTIME_DIR", folder);
    }
}

ProgramStart::ProgramStart(QCoreApplication& app) : headlessPrompts_(&ProgramStart::PrintLine)
{
    LoadQtChineseTexts(app);
    const QString platform = QGuiApplication::platformName();
    headless_ = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    if (headless_) {
        headlessScope_ = std::make_unique<ScopedPrompts>(headlessPrompts_);
        if (!handlerInstalled) {
            handlerInstalled = true;
            previousHandler = qInstallMessageHandler(headlessMessages);
        }
    }
    // A driven program's prompts are answered through the driver.
    driver_ = UiDriverServer::startFromEnvironment();
}

ProgramStart::~ProgramStart() = default;

void ProgramStart::PrintLine(const QString& line)
{
    WriteTerminalLine(stdout, line);
}

QTranslator* ProgramStart::LoadQtChineseTexts(QCoreApplication& app)
{
    auto* texts = new QTranslator(&app);
    if (!texts->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete texts;
        return nullptr;
    }
    QCoreApplication::installTranslator(texts);
    return texts;
}
