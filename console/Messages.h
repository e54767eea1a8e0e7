#pragma once
#include <QString>
#include <functional>

class QWidget;

// The application's title, the caption of its message boxes.
QString ApplicationTitle();

// A message box with OK, captioned with the application's title, through
// the prompt layer (the scripted prompts in tests).
void ShowMessage(const QString& text, QWidget* parent = nullptr);

// The application's default error message: an operator command or an event
// handler that fails shows its error text and the program goes on.
//
// One error box at a time: while one is open, its loop runs every other
// handler, and an error there would open the next box inside it, without
// end under a stream of failures. Such errors go to the error log instead:
// a text as one line when it first comes, its repeats counted and logged
// as the text followed by "…(N more)" when another text comes or the box
// is closed.
void ShowApplicationError(const QString& text, QWidget* parent = nullptr);

// An error raised where no box may run its loop now (inside the control's
// firing code, a socket's event): shown once the current event has
// returned; while an error box is open it goes to the error log at once.
void PostApplicationError(const QString& text, QWidget* parent);

// Where the errors that come while an error box is open are logged, one
// line each; none: they are dropped.
void SetApplicationErrorLog(std::function<void(const QString& line)> log);

// Runs one operator command; an exception it lets out becomes the default
// error message, and the command's later steps do not run.
void RunCommand(const std::function<void()>& command, QWidget* parent = nullptr);

// A decimal integer typed by the operator; any other text raises the
// application's conversion error ("'abc' is not a valid integer value"),
// which ends the command that asked.
int StrToInt(const QString& text);
