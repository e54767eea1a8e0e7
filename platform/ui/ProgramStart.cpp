#include "platform/ui/ProgramStart.h"

#include "platform/ui/UiDriverServer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>

namespace {

bool isSet(const char* name)
{
    return !qEnvironmentVariableIsEmpty(name);
}

} // namespace

void ProgramStart::ChoosePlatform()
{
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY") && !isSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

ProgramStart::ProgramStart(QCoreApplication& app) : headlessPrompts_(&ProgramStart::PrintLine)
{
    LoadQtChineseTexts(app);
    const QString platform = QGuiApplication::platformName();
    headless_ = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    if (headless_)
        headlessScope_ = std::make_unique<ScopedPrompts>(headlessPrompts_);
    // A driven program's prompts are answered through the driver.
    driver_ = UiDriverServer::startFromEnvironment();
}

ProgramStart::~ProgramStart() = default;

void ProgramStart::PrintLine(const QString& line)
{
    const QByteArray text = line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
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
