/*
 * Finds the value of a key in a semicolon-separated connection string and resolves its "Data
 * Source" value to an absolute path under a working folder.
 */
#include "console/ConnectionString.h"

#include <QDir>
#include <QStringList>

std::optional<QString> ConnectionStringValue(const QString& connection, const QString& key)
{
    // Splits at every ';', quoted or not, so a quoted value holding ';' is cut at it.
    const QStringList parts = connection.split(QLatin1Char(';'));
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (part.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QString value = part.mid(eq + 1).trimmed();
        // Quotes are dropped only when both ends carry the same kind, so a lone '"' stays as it
        // is.
        if (value.size() >= 2
            && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                || (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

QString ConnectionDataSource(const QString& connection, const QString& workingFolder)
{
    const QString source = ConnectionStringValue(connection, QStringLiteral("Data Source")).value_or(QString());
    if (source.isEmpty())
        return QString();
    // A relative name such as db.sqlite under /w gives /w/db.sqlite; an absolute path is kept.
    return QDir(workingFolder).absoluteFilePath(source);
}
