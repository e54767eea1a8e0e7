/*
 * Buffers log lines for a read-only QPlainTextEdit. addLine normalises line breaks, echoes the
 * text, queues its lines in waiting_ and enforces the line bound. Removals from the front are
 * counted in dropShown_ rather than applied. Both are applied in flush, which scheduleFlush posts
 * at most once per event-loop pass through flushPosted_. lineCount, trimTo and lines combine the
 * widget's blocks, the pending drops and the waiting lines, so callers see the memo as if it were
 * already flushed.
 */
#include "console/LogMemo.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

LogMemo::LogMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("Memo1"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Every append and every trim would stay on the undo stack, without
    // end; a log is never undone.
    setUndoRedoEnabled(false);
}

void LogMemo::addLine(const QString& line)
{
    QString text = line;
    // CR LF is replaced before the lone CR; the other order would turn "a\r\nb" into three lines
    // instead of two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (echo_)
        echo_(text);
    if (text.contains(QLatin1Char('\n')))
        waiting_ += text.split(QLatin1Char('\n'));
    else
        waiting_.append(text);
    // The bound counts waiting lines too, so a burst of lines never lets the memo exceed it, even
    // before a flush.
    if (maxLines_ > 0 && lineCount() > maxLines_)
        dropFront(lineCount() - maxLines_);
    scheduleFlush();
}

int LogMemo::shownLines() const
{
    // hasLines_ discounts the single block of an empty document; lines already marked for removal
    // are subtracted.
    return (hasLines_ ? document()->blockCount() : 0) - dropShown_;
}

int LogMemo::lineCount() const
{
    return shownLines() + int(waiting_.size());
}

void LogMemo::dropFront(int count)
{
    // The oldest lines are in the widget, so drops come from there first and then from the waiting
    // list. With 3 shown, 2 waiting and a count of 4: dropShown_ grows by 3 and one waiting line
    // is removed.
    const int fromShown = std::min(count, shownLines());
    dropShown_ += fromShown;
    waiting_.remove(0, std::min<qsizetype>(count - fromShown, waiting_.size()));
    scheduleFlush();
}

void LogMemo::deleteFirstLine()
{
    trimTo(lineCount() - 1);
}

void LogMemo::trimTo(int maxLines)
{
    const int excess = lineCount() - std::max(maxLines, 0);
    if (excess > 0)
        dropFront(excess);
}

void LogMemo::setMaxLines(int maxLines)
{
    maxLines_ = std::max(maxLines, 0);
    if (maxLines_ > 0)
        trimTo(maxLines_);
}

QStringList LogMemo::lines() const
{
    QStringList all;
    if (shownLines() > 0)
        all = toPlainText().split(QLatin1Char('\n')).mid(dropShown_);
    return all + waiting_;
}

void LogMemo::scheduleFlush()
{
    if (flushPosted_)
        return;
    flushPosted_ = true;
    // Posted: it runs once the events of this pass have been handled.
    QTimer::singleShot(0, this, [this] { flush(); });
}

void LogMemo::flush()
{
    flushPosted_ = false;
    if (dropShown_ > 0) {
        // When every widget line is to go, the memo is cleared and marked empty, since removing
        // blocks cannot remove the last one.
        if (shownLines() == 0) {
            clear();
            hasLines_ = false;
        } else {
            QTextCursor cursor(document()->firstBlock());
            // Selects from the start of the first block to the start of block dropShown_, so the
            // removal takes those lines and their breaks.
            cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, dropShown_);
            cursor.removeSelectedText();
        }
        dropShown_ = 0;
    }
    if (!waiting_.isEmpty()) {
        appendPlainText(waiting_.join(QLatin1Char('\n')));
        hasLines_ = true;
        waiting_.clear();
    }
}
