#pragma once
#include "platform/ui/HeadlessPrompts.h"

#include <QString>
#include <memory>

class QCoreApplication;
class QTranslator;
class ScopedPrompts;
class UiDriverServer;

// What every program with windows does around the creation of its
// application object, so that they all start alike:
//   ProgramStart::ChoosePlatform();   // before the application object
//   QApplication app(argc, argv);
//   ProgramStart start(app);          // kept for the program's life
// Without a display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset or
// empty) the program runs on Qt's offscreen platform instead of aborting;
// without XDG_RUNTIME_DIR it gets a private runtime folder of its user's;
// there every prompt is printed on standard output and answered with its
// default button. Qt's own Chinese texts (the standard buttons "确定",
// "取消", ...) are loaded from Qt's translations folder. With
// QUORI_UI_DRIVER naming a socket path the windows are driven from there
// (UiDriverServer.h), which then answers the prompts. GUI thread.
class ProgramStart {
public:
    static void ChoosePlatform();

    explicit ProgramStart(QCoreApplication& app);
    ~ProgramStart();
    ProgramStart(const ProgramStart&) = delete;
    ProgramStart& operator=(const ProgramStart&) = delete;

    // On the offscreen or minimal platform, where nobody sees a window.
    bool headless() const { return headless_; }

    // One line on standard output, written at once, with its control
    // characters shown visibly (TerminalLines.h).
    static void PrintLine(const QString& line);

    // Qt's Chinese texts, installed into the application (which owns
    // them); null when they are not there (the boxes then keep Qt's
    // English texts).
    static QTranslator* LoadQtChineseTexts(QCoreApplication& app);

private:
    bool headless_ = false;
    HeadlessPrompts headlessPrompts_;
    std::unique_ptr<ScopedPrompts> headlessScope_;
    std::unique_ptr<UiDriverServer> driver_;
};
