#pragma once
#include <QString>
#include <QStringView>
#include <cstdio>

// Every line a program prints for a person at a terminal (its log echoed on
// standard output, its boxes without a display) passes through here,
// whoever wrote its text: a DTU's ID or data, a device's bytes, a database
// row. A terminal takes control characters as commands (clear the screen,
// set the title, move the cursor), so none reaches it raw: each C0
// character other than the line end, DEL and each C1 character is written
// as `\xHH` of its code. Thread safe; a line is written and flushed whole.

// The text as it is printed: the characters above shown visibly.
QString TerminalSafeText(QStringView text);

// The text made safe, in UTF-8, then a line end, written and flushed.
void WriteTerminalLine(std::FILE* stream, QStringView line);
