#include "dialogs/framework/KeyFilters.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>
#include <QWidget>
#include <algorithm>

namespace {

constexpr char16_t kBackspace = 8;

// Characters below the blank (Backspace, Enter, Tab, Ctrl+letter) are
// editing and navigation keys, not typed text.
bool TypesText(QChar c)
{
    return c.unicode() >= 0x20 && c.unicode() != 0x7F;
}

class CharFilter : public QObject {
public:
    CharFilter(QObject* parent, std::function<QString()> allowed) : QObject(parent), allowed_(std::move(allowed)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const QString text = static_cast<QKeyEvent*>(event)->text();
        const QString allowed = allowed_();
        for (QChar c : text)
            if (TypesText(c) && !KeyPasses(c, allowed))
                return true;
        return false;
    }

private:
    std::function<QString()> allowed_;
};

// The characters an edit brought into a line: what lies between the part
// the line before and after the edit begin with and the part both end with.
QStringView AddedText(QStringView before, QStringView after)
{
    qsizetype head = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return after.sliced(head, after.size() - head - tail);
}

// A line's rule for every way text enters it besides keys: text an input
// method commits, a paste, a drop. Only the characters an edit brings in
// are judged, so a line that holds a value with other characters can still
// be edited. A text the program sets (a value read from the device, the
// window driver's "set") is taken as it is: setting a text clears the
// line's undo history, while an edit is recorded in it before it is
// validated.
class EnteredTextValidator : public QValidator {
public:
    EnteredTextValidator(QLineEdit* line, std::function<bool(QChar)> passes)
        : QValidator(line), line_(line), passes_(std::move(passes)), before_(line->text())
    {
        connect(line, &QLineEdit::textChanged, this, [this](const QString& text) { before_ = text; });
    }

    State validate(QString& input, int&) const override
    {
        if (!line_->isUndoAvailable())
            return Acceptable;
        for (QChar c : AddedText(before_, input))
            if (!passes_(c))
                return Invalid;
        return Acceptable;
    }

private:
    QLineEdit* line_;
    std::function<bool(QChar)> passes_;
    QString before_; // the line's text before the edit being validated
};

class DropKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

bool KeyPasses(QChar typed, QStringView allowed)
{
    if (typed.unicode() == kBackspace || allowed.isEmpty())
        return true;
    return allowed.contains(typed);
}

void InstallCharFilter(QWidget* editor, std::function<QString()> allowed)
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setValidator(new EnteredTextValidator(line, [allowed](QChar c) { return KeyPasses(c, allowed()); }));
    editor->installEventFilter(new CharFilter(editor, std::move(allowed)));
}

void InstallCharFilter(QWidget* editor, const QString& allowed)
{
    InstallCharFilter(editor, [allowed] { return allowed; });
}

void DropAllKeys(QComboBox* box)
{
    auto* filter = new DropKeys(box);
    box->installEventFilter(filter);
    if (QLineEdit* line = box->lineEdit()) {
        line->installEventFilter(filter);
        // Nor does a paste or a drop type into it.
        line->setValidator(new EnteredTextValidator(line, [](QChar) { return false; }));
    }
}
