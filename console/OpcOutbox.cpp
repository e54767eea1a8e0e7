#include "console/OpcOutbox.h"

namespace {
const QString kLineBreak = QStringLiteral("\r\n");
}

void OpcOutbox::queue(const QString& text)
{
    if (items_.size() >= MaxItems)
        items_.removeFirst();
    items_.append(text + kLineBreak);
}

QString OpcOutbox::takeAll()
{
    QString text;
    for (const QString& item : items_)
        text += item + kLineBreak;
    items_.clear();
    return text;
}
