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
void ShowApplicationError(const QString& text, QWidget* parent = nullptr);

// Runs one operator command; an exception it lets out becomes the default
// error message, and the command's later steps do not run.
void RunCommand(const std::function<void()>& command, QWidget* parent = nullptr);

// A decimal integer typed by the operator; any other text raises the
// application's conversion error ("'abc' is not a valid integer value"),
// which ends the command that asked.
int StrToInt(const QString& text);
