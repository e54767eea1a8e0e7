#pragma once
#include <QString>
#include <optional>

class QWidget;

// Message boxes, confirmations, input boxes and file choosers behind one
// small interface, so that library code asks the user without knowing who
// answers: the Qt dialogs in the programs, a script in the tests.

enum class PromptKind {
    Message,     // OK only
    YesNo,       // accepted = Yes
    OkCancel,    // accepted = OK
    Input,       // accepted = OK; text = what was typed
    MaskedInput, // as Input, typed characters shown as '*'
    OpenFile,    // accepted = a file chosen; text = its path
    SaveFile,
};

struct PromptRequest {
    PromptKind kind = PromptKind::Message;
    QString caption;
    QString text;        // the message, the question or the input prompt
    QString initialText; // Input: the prefilled text; file choosers: the start folder or file
    QString filter;      // file choosers, e.g. "*.bin"
    QWidget* parent = nullptr;
};

struct PromptAnswer {
    bool accepted = false;
    QString text;
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // Shows one prompt and waits for its answer. Called in the GUI thread.
    virtual PromptAnswer ask(const PromptRequest& request) = 0;

    void message(const QString& caption, const QString& text, QWidget* parent = nullptr);
    bool confirmYesNo(const QString& caption, const QString& text, QWidget* parent = nullptr);
    bool confirmOkCancel(const QString& caption, const QString& text, QWidget* parent = nullptr);
    // nullopt when cancelled.
    std::optional<QString> input(const QString& caption, const QString& prompt, const QString& initialText = {},
                                 QWidget* parent = nullptr);
    std::optional<QString> maskedInput(const QString& caption, const QString& prompt, QWidget* parent = nullptr);
    std::optional<QString> openFileName(const QString& caption, const QString& filter,
                                        const QString& initialPath = {}, QWidget* parent = nullptr);
    std::optional<QString> saveFileName(const QString& caption, const QString& filter,
                                        const QString& initialPath = {}, QWidget* parent = nullptr);

    // The process-wide prompts; the Qt dialogs unless a test set others.
    // Thread safe.
    static Prompts& current();
    // null restores the Qt dialogs. The caller keeps `prompts` alive while
    // it is current.
    static void setCurrent(Prompts* prompts);
};

// Makes `prompts` current for a scope and restores the previous ones.
class ScopedPrompts {
public:
    explicit ScopedPrompts(Prompts& prompts);
    ~ScopedPrompts();
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;

private:
    Prompts* previous_;
};
