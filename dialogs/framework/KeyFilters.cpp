#include "dialogs/framework/KeyFilters.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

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
    if (QLineEdit* line = box->lineEdit())
        line->installEventFilter(filter);
}
