#pragma once
#include <QPlainTextEdit>
#include <QStringList>
#include <functional>

// The log memo `Memo1`: lines are added at the end and removed from the
// front. A line holding line breaks (CR LF, CR or LF) becomes several
// lines, as the memo's line list splits them. Optionally each added line is
// echoed (the console without a display prints its log). GUI thread.
class LogMemo : public QPlainTextEdit {
public:
    explicit LogMemo(QWidget* parent = nullptr);

    void addLine(const QString& line);
    int lineCount() const;
    void deleteFirstLine();
    // Deletes lines from the front until at most `maxLines` remain.
    void trimTo(int maxLines);
    QStringList lines() const;

    void setEcho(std::function<void(const QString&)> echo) { echo_ = std::move(echo); }

private:
    std::function<void(const QString&)> echo_;
    bool hasLines_ = false; // an empty memo still holds one empty block
};
