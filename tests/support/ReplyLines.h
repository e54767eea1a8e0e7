#pragma once
// The frame log lines of what a device sent, as a window masks them: each
// part of a line shown or hidden whole.
#include "dialogs/framework/FrameLog.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <initializer_list>

namespace quoritest {

struct LinePart {
    QByteArray bytes;
    bool shown = true;
};

// The bytes of the parts in order, those of the hidden parts as "**".
inline QString ReplyLineOf(std::initializer_list<LinePart> parts, bool late = false)
{
    QByteArray bytes;
    QList<HiddenBytes> hidden;
    for (const LinePart& p : parts) {
        if (!p.shown && !p.bytes.isEmpty())
            hidden.append({bytes.size(), p.bytes.size()});
        bytes += p.bytes;
    }
    return late ? LateReplyLogLine(bytes, hidden) : ReplyLogLine(bytes, hidden);
}

// A line none of whose bytes a walk placed: every byte "**".
inline QString HiddenReplyLine(const QByteArray& bytes, bool late = false)
{
    return ReplyLineOf({{bytes, false}}, late);
}

} // namespace quoritest
