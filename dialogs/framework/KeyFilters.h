#pragma once
#include <QChar>
#include <QObject>
#include <QString>
#include <QStringView>
#include <functional>

class QComboBox;
class QWidget;

// The parameter dialogs' key filters: a refused key is dropped before the
// editor sees it. A line editor applies the same rule to text that comes
// another way (an input method, a paste, a drop). GUI thread.

// Whether a typed character passes a filter with the allowed set: Backspace
// always; every character when the set is empty; otherwise only the set's
// characters.
bool KeyPasses(QChar typed, QStringView allowed);

// Filters the keys typed into `editor` by the set `allowed` gives at each
// key (GEditKeyPress): the set changes with the selected row. Keys that
// type no character (arrows, Delete, shortcuts, Tab) pass. Into a line
// editor, text committed by an input method, pasted or dropped goes only
// when each character it brings passes the set; a text the program sets is
// not filtered.
void InstallCharFilter(QWidget* editor, std::function<QString()> allowed);
// A fixed set (the hex fields' Edit3KeyPress, the decimal fields'
// Edit6KeyPress).
void InstallCharFilter(QWidget* editor, const QString& allowed);

// Every key typed into the choice box (and its line) is dropped
// (GComboBoxKeyDown, GComboBoxKeyPress), and nothing is pasted or dropped
// into its line: a choice is made with the mouse.
void DropAllKeys(QComboBox* box);
