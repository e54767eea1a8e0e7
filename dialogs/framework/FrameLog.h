#pragma once
#include <QByteArrayView>
#include <QString>

// Lines of a dialog's frame log. Pure and thread safe.

// The prefix, then each byte as two upper-case hex digits and a blank
// ("下行：E0 06 ").
QString FrameLogLine(const QString& prefix, QByteArrayView bytes);
QString RequestLogLine(QByteArrayView request); // "下行："
QString ReplyLogLine(QByteArrayView reply);     // "上行："
// The "下行：" line of a request whose value is a secret: the command
// byte(s) in hex, then "** " in place of each value byte ("下行：FA ** ** ").
QString SecretRequestLogLine(QByteArrayView request, qsizetype commandBytes = 1);
// A reply that was still stored when the next request went out: it came
// after its own wait had given up and is discarded, not taken as the next
// request's answer.
QString LateReplyLogLine(QByteArrayView reply);
