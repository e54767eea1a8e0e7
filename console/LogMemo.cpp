#include "console/LogMemo.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextCursor>

LogMemo::LogMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("Memo1"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void LogMemo::addLine(const QString& line)
{
    QString text = line;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    appendPlainText(text);
    hasLines_ = true;
    if (echo_)
        echo_(text);
}

int LogMemo::lineCount() const
{
    return hasLines_ ? document()->blockCount() : 0;
}

void LogMemo::deleteFirstLine()
{
    trimTo(lineCount() - 1);
}

void LogMemo::trimTo(int maxLines)
{
    const int excess = lineCount() - maxLines;
    if (excess <= 0)
        return;
    if (maxLines <= 0) {
        clear();
        hasLines_ = false;
        return;
    }
    QTextCursor cursor(document()->firstBlock());
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, excess);
    cursor.removeSelectedText();
}

QStringList LogMemo::lines() const
{
    if (lineCount() == 0)
        return {};
    return toPlainText().split(QLatin1Char('\n'));
}
