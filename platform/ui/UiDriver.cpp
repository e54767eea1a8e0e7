/*
 * Runs JSON commands against the application's widgets. `execute` reads the verb from "ui",
 * resolves "path" to an object with `find`, and hands it to one helper per verb. Every helper
 * replies with either {"ret": ...} or {"error": text}. Where possible the helpers act as a user
 * would: clicking, sending key events, committing cell editors, and emitting a combo box's
 * activation signals. The program's own handlers therefore run. The prompt functions convert
 * answers to and from the JSON words "ok", "yes", "cancel", "no", {"text": ...} and {"file": ...}.
 */
#include "platform/ui/UiDriver.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTextEdit>
#include <QWidget>

namespace {

// Every reply is an object holding either "error" or "ret". Done's "ret" is null.
QJsonObject Error(const QString& text)
{
    return QJsonObject{{QStringLiteral("error"), text}};
}

QJsonObject Done()
{
    return QJsonObject{{QStringLiteral("ret"), QJsonValue::Null}};
}

// Popups, tooltips, splash screens and the like are top-level widgets too, but they are not
// windows a command can name.
bool IsWindowForDriver(const QWidget* w)
{
    const Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop && type != Qt::SplashScreen
           && type != Qt::SubWindow && type != Qt::Drawer;
}

QList<QWidget*> Windows()
{
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (IsWindowForDriver(w))
            out << w;
    return out;
}

// Resolves the first name of a path against every driver window, and returns null when nothing
// matches. For example, with two windows of class "SettingsDialog" that have no object name, one
// hidden, the visible one is returned. An object name beats a class name even if the object is
// hidden.
QWidget* FindWindow(const QString& name)
{
    const QList<QWidget*> windows = Windows();
    // By object name first, a shown window before a hidden one; then by class.
    for (bool shownOnly : {true, false})
        for (QWidget* w : windows)
            if (w->objectName() == name && (!shownOnly || w->isVisible()))
                return w;
    for (bool shownOnly : {true, false})
        for (QWidget* w : windows)
            if (QLatin1String(w->metaObject()->className()) == name && (!shownOnly || w->isVisible()))
                return w;
    return nullptr;
}

// An empty text gives no lines rather than one empty line. "a\n" gives ["a", ""].
QStringList Lines(const QString& text)
{
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

QJsonValue TextOf(QObject* o)
{
    // A grid or list reads as rows of cells, each cell holding its display text. A view without a
    // model gives an empty array.
    if (auto* view = qobject_cast<QAbstractItemView*>(o)) {
        QJsonArray rows;
        if (QAbstractItemModel* model = view->model())
            for (int r = 0; r < model->rowCount(); ++r) {
                QJsonArray cells;
                for (int c = 0; c < model->columnCount(); ++c)
                    cells.append(model->index(r, c).data().toString());
                rows.append(cells);
            }
        return rows;
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(o))
        return QJsonArray::fromStringList(Lines(memo->toPlainText()));
    if (auto* memo = qobject_cast<QTextEdit*>(o))
        return QJsonArray::fromStringList(Lines(memo->toPlainText()));
    if (auto* box = qobject_cast<QComboBox*>(o)) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        // A combo box reads as both its item list and its current text.
        return QJsonObject{{QStringLiteral("items"), QJsonArray::fromStringList(items)},
                           {QStringLiteral("text"), box->currentText()}};
    }
    if (auto* bar = qobject_cast<QStatusBar*>(o)) {
        QStringList panels;
        // Only labels that are direct children of the bar count as its panels. Nested labels are
        // ignored.
        for (QLabel* label : bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            panels << label->text();
        return QJsonArray::fromStringList(panels);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(o))
        return button->isCheckable() ? QJsonValue(button->isChecked()) : QJsonValue(button->text());
    if (auto* line = qobject_cast<QLineEdit*>(o))
        return line->displayText(); // a masked field shows its mask only
    if (auto* label = qobject_cast<QLabel*>(o))
        return label->text();
    if (auto* action = qobject_cast<QAction*>(o))
        return action->isCheckable() ? QJsonValue(action->isChecked()) : QJsonValue(action->text());
    if (auto* group = qobject_cast<QGroupBox*>(o))
        return group->title();
    // Any other window reads as its title.
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
        return w->windowTitle();
    // Last, any object with a "text" property reads as it. Anything else gives a null "ret".
    const QVariant text = o->property("text");
    return text.isValid() ? QJsonValue(text.toString()) : QJsonValue();
}

QJsonObject Get(QObject* o)
{
    // The "enabled" and "visible" flags are added only for widgets and actions.
    QJsonObject answer{{QStringLiteral("ret"), TextOf(o)}};
    if (auto* w = qobject_cast<QWidget*>(o)) {
        answer[QStringLiteral("enabled")] = w->isEnabled();
        answer[QStringLiteral("visible")] = w->isVisible();
    } else if (auto* a = qobject_cast<QAction*>(o)) {
        answer[QStringLiteral("enabled")] = a->isEnabled();
        answer[QStringLiteral("visible")] = a->isVisible();
    }
    return answer;
}

// Lists every driver window with its object name, class, title, visibility and whether it is the
// active window.
QJsonObject ListWindows()
{
    QJsonArray list;
    for (QWidget* w : Windows())
        list.append(QJsonObject{{QStringLiteral("object"), w->objectName()},
                                {QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className())},
                                {QStringLiteral("title"), w->windowTitle()},
                                {QStringLiteral("visible"), w->isVisible()},
                                {QStringLiteral("active"), w == QApplication::activeWindow()}});
    return QJsonObject{{QStringLiteral("ret"), list}};
}

// Sets the text directly, without key events. A combo box that is not editable is refused here and
// must go through "choose".
QJsonObject Set(QObject* o, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(o))
        line->setText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(o))
        memo->setPlainText(text);
    else if (auto* memo = qobject_cast<QTextEdit*>(o))
        memo->setPlainText(text);
    else if (auto* box = qobject_cast<QComboBox*>(o); box && box->isEditable())
        box->setEditText(text);
    else
        return Error(QStringLiteral("not an editor"));
    return Done();
}

// A key as a keyboard gives it: the key code and the character it types.
struct Key {
    int code = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// For example, 'a' gives Key_A with no modifier and text "a", while 'A' gives Key_A with Shift.
// Other ASCII characters use their own code, which Qt's key codes match. Any other character gets
// Key_unknown but still carries itself as text.
Key KeyForChar(QChar c)
{
    Key k;
    k.text = QString(c);
    const QChar upper = c.toUpper();
    if ((upper >= QLatin1Char('A') && upper <= QLatin1Char('Z')) || c.isDigit() || c.unicode() < 0x80)
        k.code = upper.unicode();
    else
        k.code = Qt::Key_unknown;
    if (c.isUpper())
        k.modifiers = Qt::ShiftModifier;
    return k;
}

// The few named keys are matched case-insensitively first. Any other name is parsed as a key
// sequence such as "Ctrl+S". Fails, leaving `k` unchanged, when the name is neither.
bool KeyForName(const QString& name, Key& k)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("enter") || lower == QLatin1String("return")) {
        k = {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")};
        return true;
    }
    if (lower == QLatin1String("backspace")) {
        k = {Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b")};
        return true;
    }
    if (lower == QLatin1String("tab")) {
        k = {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")};
        return true;
    }
    if (lower == QLatin1String("esc") || lower == QLatin1String("escape")) {
        k = {Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1B))};
        return true;
    }
    const QKeySequence sequence = QKeySequence::fromString(name, QKeySequence::PortableText);
    // "Ctrl+S, Ctrl+Q" holds two keys and is refused, as is a name the parser does not know.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        return false;
    // The text is derived next. Ctrl+C types "\x03". F5 has a code above 0x80 and gets no text,
    // and neither do Alt+X or Ctrl+1.
    k.code = sequence[0].key();
    k.modifiers = sequence[0].keyboardModifiers();
    // Ctrl with a letter types the control character (Ctrl+A is 1).
    if ((k.modifiers & Qt::ControlModifier) && k.code >= Qt::Key_A && k.code <= Qt::Key_Z)
        k.text = QString(QChar(char16_t(k.code - Qt::Key_A + 1)));
    else if (k.code < 0x80 && !(k.modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        k.text = QString(QChar(char16_t(k.code)));
    return true;
}

void Press(QWidget* w, const Key& k)
{
    // Press and release are delivered at once with sendEvent, straight to this widget rather than
    // to the focus widget.
    QKeyEvent press(QEvent::KeyPress, k.code, k.modifiers, k.text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k.code, k.modifiers, k.text);
    if (w)
        QApplication::sendEvent(w, &release);
}

QJsonObject Type(QWidget* w, const QString& text)
{
    // A handler run by a key press may delete the widget. The guard stops the typing there, and
    // the characters before that point stay typed.
    const QPointer<QWidget> target(w);
    for (QChar c : text) {
        if (!target)
            return Error(QStringLiteral("the widget went away"));
        Press(target, KeyForChar(c));
    }
    return Done();
}

QJsonObject PressKey(QWidget* w, const QString& name)
{
    Key k;
    if (!KeyForName(name, k))
        return Error(QStringLiteral("unknown key: ") + name);
    Press(w, k);
    return Done();
}

QJsonObject Select(QObject* o, const QJsonValue& rowValue)
{
    auto* view = qobject_cast<QAbstractItemView*>(o);
    if (!view || !view->model())
        return Error(QStringLiteral("not a grid"));
    // A missing or non-numeric value gives -1. The isDouble check also refuses the string "2".
    const int row = rowValue.toInt(-1);
    if (!rowValue.isDouble() || row < 0 || row >= view->model()->rowCount())
        return Error(QStringLiteral("no such row"));
    // The view gets focus first, as it would on a click. The whole row becomes the current and
    // only selection, starting at column 0.
    view->setFocus();
    view->selectionModel()->setCurrentIndex(view->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return Done();
}

// A grid cell edited as a person does: a click opens the cell's editor, the
// text goes into it (a fixed list picks the item of that text; an editable
// list or a line takes the text) and the cell takes it as on Enter.
QJsonObject EditCell(QObject* o, const QJsonValue& rowValue, const QJsonValue& columnValue, const QString& text)
{
    auto* view = qobject_cast<QAbstractItemView*>(o);
    if (!view || !view->model())
        return Error(QStringLiteral("not a grid"));
    if (!view->isEnabled())
        return Error(QStringLiteral("disabled"));
    // A missing or non-numeric row or column gives -1 and so an invalid index. The isDouble checks
    // also refuse numbers sent as strings.
    const QModelIndex index = view->model()->index(rowValue.toInt(-1), columnValue.toInt(-1));
    if (!rowValue.isDouble() || !columnValue.isDouble() || !index.isValid())
        return Error(QStringLiteral("no such cell"));
    if (!(index.flags() & Qt::ItemIsEditable))
        return Error(QStringLiteral("the cell is not editable"));
    view->setFocus();
    view->setCurrentIndex(index);
    // An editor already open on the cell is reused. Otherwise edit() opens one, which is then
    // found as the cell's index widget.
    if (!view->indexWidget(index))
        view->edit(index);
    QWidget* editor = view->indexWidget(index);
    QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
    if (!editor || !delegate)
        return Error(QStringLiteral("the cell has no editor"));
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        const int item = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A fixed list without the item has its editor closed with the model left unchanged, so no
        // editor stays open after the error.
        if (!box->isEditable() && item < 0) {
            emit delegate->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            return Error(QStringLiteral("no such item: ") + text);
        }
        // In an editable list a matching item is picked first and the edit text set afterwards, so
        // a text missing from the list still goes in.
        if (item >= 0)
            box->setCurrentIndex(item);
        if (box->isEditable())
            box->setEditText(text);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(text);
    } else {
        return Error(QStringLiteral("an editor the driver does not know"));
    }
    // commitData writes the editor's value into the model, and closeEditor then closes the editor.
    // Closing first would lose the value.
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
    return Done();
}

QJsonObject Choose(QObject* o, const QString& text)
{
    auto* box = qobject_cast<QComboBox*>(o);
    if (!box)
        return Error(QStringLiteral("not a combo box"));
    if (!box->isEnabled())
        return Error(QStringLiteral("disabled"));
    // The match is exact and case-sensitive: "com1" does not pick "COM1".
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return Error(QStringLiteral("no such item: ") + text);
    // setCurrentIndex runs the box's change handlers, which may delete it. Each further signal is
    // emitted only while the box still exists.
    const QPointer<QComboBox> guard(box);
    box->setCurrentIndex(index);
    // A pick with the mouse also reports the choice.
    if (guard)
        emit box->activated(index);
    if (guard)
        emit box->textActivated(text);
    return Done();
}

QJsonObject Click(QObject* o)
{
    // A disabled button or action is reported as an error rather than clicked. Otherwise the click
    // runs its signals as a mouse click does.
    if (auto* button = qobject_cast<QAbstractButton*>(o)) {
        if (!button->isEnabled())
            return Error(QStringLiteral("disabled"));
        button->click();
        return Done();
    }
    if (auto* action = qobject_cast<QAction*>(o)) {
        if (!action->isEnabled())
            return Error(QStringLiteral("disabled"));
        action->trigger();
        return Done();
    }
    return Error(QStringLiteral("not a button or menu item"));
}

QJsonObject Check(QObject* o, const QJsonValue& on)
{
    auto* button = qobject_cast<QAbstractButton*>(o);
    if (!button || !button->isCheckable())
        return Error(QStringLiteral("not a check box"));
    if (!on.isBool())
        return Error(QStringLiteral("\"on\" takes true or false"));
    if (!button->isEnabled())
        return Error(QStringLiteral("disabled"));
    // The box is clicked only when its state differs, so the user's signals run. Checking an
    // already checked box changes nothing.
    if (button->isChecked() != on.toBool())
        button->click();
    return Done();
}

} // namespace

namespace UiDriver {

// For example, "MainWindow/settings/portEdit" first resolves the window, then each name among all
// descendants of the previous object. A middle name may therefore be left out:
// "MainWindow/portEdit" finds the same field. An empty path, or one starting with '/', gives null.
QObject* find(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.isEmpty() || parts.first().isEmpty())
        return nullptr;
    QObject* at = FindWindow(parts.first());
    for (qsizetype i = 1; at && i < parts.size(); ++i)
        at = at->findChild<QObject*>(parts[i]);
    return at;
}

QJsonObject execute(const QJsonObject& command)
{
    // "windows" is the only verb that takes no path.
    const QString verb = command.value(QStringLiteral("ui")).toString();
    if (verb == QLatin1String("windows"))
        return ListWindows();
    const QString path = command.value(QStringLiteral("path")).toString();
    // A missing path reads as empty, finds nothing, and is reported as "no such widget: ".
    QObject* target = find(path);
    if (!target)
        return Error(QStringLiteral("no such widget: ") + path);
    auto* widget = qobject_cast<QWidget*>(target);
    // A missing "text" reads as empty, so "set" without a text clears the editor.
    const QString text = command.value(QStringLiteral("text")).toString();
    if (verb == QLatin1String("get"))
        return Get(target);
    if (verb == QLatin1String("set"))
        return Set(target, text);
    if (verb == QLatin1String("type"))
        return widget ? Type(widget, text) : Error(QStringLiteral("not a widget"));
    if (verb == QLatin1String("key"))
        return widget ? PressKey(widget, command.value(QStringLiteral("key")).toString())
                      : Error(QStringLiteral("not a widget"));
    if (verb == QLatin1String("select"))
        return Select(target, command.value(QStringLiteral("row")));
    if (verb == QLatin1String("choose"))
        return Choose(target, text);
    if (verb == QLatin1String("edit"))
        return EditCell(target, command.value(QStringLiteral("row")), command.value(QStringLiteral("column")), text);
    if (verb == QLatin1String("click"))
        return Click(target);
    if (verb == QLatin1String("check"))
        return Check(target, command.value(QStringLiteral("on")));
    return Error(QStringLiteral("unknown ui command: ") + verb);
}

// "ok" and "yes" accept, while "cancel" and "no" decline. An object with the single key "text" or
// "file" holding a string accepts with that string, as in {"file": "/tmp/a.bin"}. Anything else
// fails and leaves `answer` unchanged, including {"text": 5}, a two-key object, or "OK".
bool promptAnswerFromJson(const QJsonValue& json, PromptAnswer& answer)
{
    if (json.isString()) {
        const QString word = json.toString();
        if (word == QLatin1String("ok") || word == QLatin1String("yes")) {
            answer = {true, {}};
            return true;
        }
        if (word == QLatin1String("cancel") || word == QLatin1String("no")) {
            answer = {false, {}};
            return true;
        }
        return false;
    }
    // A value that is not an object gives an empty object, so numbers, booleans and arrays fail.
    const QJsonObject o = json.toObject();
    for (const char* key : {"text", "file"})
        if (o.size() == 1 && o.value(QLatin1String(key)).isString()) {
            answer = {true, o.value(QLatin1String(key)).toString()};
            return true;
        }
    return false;
}

// A message is always "ok". A masked input reports only "ok" or "cancel", so the typed text is
// never written out.
QJsonValue promptAnswerToJson(PromptKind kind, const PromptAnswer& answer)
{
    switch (kind) {
    case PromptKind::Message: return QStringLiteral("ok");
    case PromptKind::OkCancel: return answer.accepted ? QStringLiteral("ok") : QStringLiteral("cancel");
    case PromptKind::YesNo: return answer.accepted ? QStringLiteral("yes") : QStringLiteral("no");
    case PromptKind::Input:
        return answer.accepted ? QJsonValue(QJsonObject{{QStringLiteral("text"), answer.text}})
                               : QJsonValue(QStringLiteral("cancel"));
    case PromptKind::MaskedInput: return answer.accepted ? QStringLiteral("ok") : QStringLiteral("cancel");
    case PromptKind::OpenFile:
    case PromptKind::SaveFile:
        return answer.accepted ? QJsonValue(QJsonObject{{QStringLiteral("file"), answer.text}})
                               : QJsonValue(QStringLiteral("cancel"));
    }
    // Reached only for a value outside the enumerators, which gives null.
    return {};
}

// Builds one object per prompt: the caption as "prompt", its text, and the answer in the forms
// promptAnswerFromJson reads.
QJsonObject promptLine(const PromptRequest& request, const PromptAnswer& answer)
{
    return QJsonObject{{QStringLiteral("prompt"), request.caption},
                       {QStringLiteral("text"), request.text},
                       {QStringLiteral("answer"), promptAnswerToJson(request.kind, answer)}};
}

} // namespace UiDriver
