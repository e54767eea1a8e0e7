/*
 * Maps each request kind onto a modal QMessageBox, QInputDialog or QFileDialog and turns the
 * dialog's result back into a PromptAnswer. Before any dialog is built, `ask` checks for a widget
 * application. Without one, it writes the prompt as a line on standard error and returns a
 * not-accepted answer.
 */
#include "platform/ui/QtPrompts.h"

#include "platform/ui/TerminalLines.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <cstdio>

namespace {

PromptAnswer messageBox(const PromptRequest& request, QMessageBox::StandardButtons buttons,
                        QMessageBox::StandardButton accepting)
{
    // No icon is shown for any kind. The accepting button is also made the default, so Enter
    // accepts.
    QMessageBox box(QMessageBox::NoIcon, request.caption, request.text, buttons, request.parent);
    box.setDefaultButton(accepting);
    // The answer is accepted only when the box was closed with the accepting button. Any other way
    // of closing counts as not accepted, and a box never returns text.
    return {box.exec() == accepting, {}};
}

PromptAnswer inputBox(const PromptRequest& request, QLineEdit::EchoMode echo)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(request.parent, request.caption, request.text, echo, request.initialText, &ok);
    // A cancelled input box gives empty text, whatever was typed.
    return {ok, ok ? text : QString()};
}

PromptAnswer fileChosen(const QString& path)
{
    // The dialogs return an empty path when cancelled, so an empty path means not accepted.
    return {!path.isEmpty(), path};
}

} // namespace

PromptAnswer QtPrompts::ask(const PromptRequest& request)
{
    // A host without widgets (a console program) cannot show a window:
    // the message goes to standard error and a question takes its cancel
    // answer.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // With the caption "Error" and the text "Port busy", the line is "Error: Port busy".
        // Without a caption, the text is written alone. The answer that follows is not accepted,
        // even for a plain message.
        const QString line = request.caption.isEmpty() ? request.text : request.caption + QStringLiteral(": ") + request.text;
        WriteTerminalLine(stderr, line);
        return {};
    }
    switch (request.kind) {
    case PromptKind::Message:
        return messageBox(request, QMessageBox::Ok, QMessageBox::Ok);
    case PromptKind::YesNo:
        return messageBox(request, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    case PromptKind::OkCancel:
        return messageBox(request, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    case PromptKind::Input:
        return inputBox(request, QLineEdit::Normal);
    case PromptKind::MaskedInput:
        return inputBox(request, QLineEdit::Password);
    case PromptKind::OpenFile:
        return fileChosen(
            QFileDialog::getOpenFileName(request.parent, request.caption, request.initialText, request.filter));
    case PromptKind::SaveFile:
        return fileChosen(
            QFileDialog::getSaveFileName(request.parent, request.caption, request.initialText, request.filter));
    }
    // Reached only for a value outside the enumerators, which is answered as not accepted.
    return {};
}
