#pragma once
// Whether a window gives a secret away: everything the window driver
// answers about the window and each of its named parts (editors, grid
// cells, the frame log, status panels), searched for the secret's text and
// for its bytes as a frame log line writes them.
#include "support/UiDriving.h"

#include "platform/codec/Cp936.h"
#include "platform/ui/UiDriver.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace quoritest {

// The driver's answer to "get" for the window and for each named part.
inline QStringList DriverAnswers(const QString& window)
{
    QStringList answers;
    QObject* top = UiDriver::find(window);
    if (!top)
        return answers;
    answers << QString::fromStdString(JsonText(UiDriver::execute({{"ui", "get"}, {"path", window}})));
    QSet<QString> asked;
    for (const QObject* part : top->findChildren<QObject*>()) {
        const QString name = part->objectName();
        if (name.isEmpty() || asked.contains(name))
            continue;
        asked.insert(name);
        const QString path = window + QLatin1Char('/') + name;
        answers << path + QStringLiteral(": ")
                       + QString::fromStdString(JsonText(UiDriver::execute({{"ui", "get"}, {"path", path}})));
    }
    return answers;
}

// The first text that shows the secret, its characters or its code page
// 936 bytes as upper-case hex pairs ("61 62 63"); empty when none does.
inline QString Revealing(const QStringList& texts, const QString& secret)
{
    const QString hex = QString::fromLatin1(Cp936::fromUnicode(secret).toHex(' ').toUpper());
    for (const QString& text : texts)
        if (text.contains(secret) || text.contains(hex))
            return text;
    return {};
}

} // namespace quoritest
