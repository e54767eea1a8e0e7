#pragma once
#include <QByteArrayView>
#include <QList>
#include <QString>

// Lines of a dialog's frame log. Pure and thread safe.

// Bytes of a frame that its log line shows as "**": `size` bytes from
// offset `at` (a secret parameter's value).
struct HiddenBytes {
    qsizetype at = 0;
    qsizetype size = 0;
};

// The prefix, then each byte as two upper-case hex digits and a blank
// ("下行：E0 06 "); a byte within `hidden` as "** " instead. Spans that
// reach past the frame are cut at its end. Each byte is looked at once.
QString FrameLogLine(const QString& prefix, QByteArrayView bytes, const QList<HiddenBytes>& hidden = {});
QString RequestLogLine(QByteArrayView request, const QList<HiddenBytes>& hidden = {}); // "下行："
QString ReplyLogLine(QByteArrayView reply, const QList<HiddenBytes>& hidden = {});     // "上行："
// A reply that was still stored when the next request went out: it came
// after its own wait had given up and is discarded, not taken as the next
// request's answer.
QString LateReplyLogLine(QByteArrayView reply, const QList<HiddenBytes>& hidden = {});
// What follows such a reply's bytes in its line.
QString LateReplyMark();

// A long run of bytes is shown by its head: the first `most` bytes (all of
// a shorter run, and all of any run when `most` is 0), then
// LogCutMark(size, most) in place of the rest.
QByteArrayView LogHead(QByteArrayView bytes, qsizetype most);
// "...(共N字节)" with the run's whole length when its head left bytes out;
// empty when the run was shown whole.
QString LogCutMark(qsizetype size, qsizetype most);
