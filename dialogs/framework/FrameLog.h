#pragma once
#include <QByteArrayView>
#include <QString>

// Lines of a dialog's frame log. Pure and thread safe.

// The prefix, then each byte as two upper-case hex digits and a blank
// ("下行：E0 06 ").
QString FrameLogLine(const QString& prefix, QByteArrayView bytes);
QString RequestLogLine(QByteArrayView request); // "下行："
QString ReplyLogLine(QByteArrayView reply);     // "上行："
// A reply that was still stored when the next request went out: it came
// after its own wait had given up and is discarded, not taken as the next
// request's answer.
QString LateReplyLogLine(QByteArrayView reply);
