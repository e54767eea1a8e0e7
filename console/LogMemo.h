#pragma once
#include <QPlainTextEdit>
#include <QStringList>
#include <functional>

// The log memo `Memo1`: lines are added at the end and removed from the
// front. A line holding line breaks (CR LF, CR or LF) becomes several
// lines, as the memo's line list splits them. Optionally each added line is
// echoed at once (the console without a display prints its log).
//
// Laying out and scrolling the memo for every line would cost more than
// the events that log them, so added lines wait and reach the widget
// together once per pass of the event loop (or at flush()); the removals
// from the front wait with them. Counting, trimming and reading the lines
// see the waiting ones as if shown. With a line bound set, every added line
// beyond it removes the oldest, so the memo never holds more, whether or
// not anything else trims it. GUI thread.
class LogMemo : public QPlainTextEdit {
public:
    explicit LogMemo(QWidget* parent = nullptr);

    void addLine(const QString& line);
    int lineCount() const;
    void deleteFirstLine();
    // Deletes lines from the front until at most `maxLines` remain.
    void trimTo(int maxLines);
    QStringList lines() const;

    // At most this many lines are kept; 0 keeps every line.
    void setMaxLines(int maxLines);
    void setEcho(std::function<void(const QString&)> echo) { echo_ = std::move(echo); }

    // Shows the waiting lines and removals now.
    void flush();

private:
    // Lines of the widget that are not waiting for removal.
    int shownLines() const;
    void dropFront(int count);
    void scheduleFlush();

    std::function<void(const QString&)> echo_;
    bool hasLines_ = false;  // an empty memo still holds one empty block
    QStringList waiting_;    // added, not yet in the widget
    int dropShown_ = 0;      // widget lines to remove from the front
    int maxLines_ = 0;
    bool flushPosted_ = false;
};
