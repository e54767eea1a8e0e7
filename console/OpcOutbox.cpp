#include "console/OpcOutbox.h"

#include "platform/codec/Cp936.h"

namespace {
const QByteArray kLineBreak = QByteArrayLiteral("\r\n");
}

void OpcOutbox::queue(const QString& text)
{
    queueBytes(Cp936::fromUnicode(text));
}

void OpcOutbox::queueBytes(const QByteArray& bytes)
{
    if (items_.size() >= MaxItems)
        items_.removeFirst();
    items_.append(bytes + kLineBreak);
}

QByteArray OpcOutbox::takeAll()
{
    QByteArray bytes;
    for (const QByteArray& item : items_)
        bytes += item + kLineBreak;
    items_.clear();
    return bytes;
}
