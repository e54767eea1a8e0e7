#pragma once
#include <QString>
#include <optional>

// The ADO-style connection string of zuze.ini, e.g.
//   Provider=Microsoft.Jet.OLEDB.4.0;Data Source=quoridesk.sqlite
// Parts are separated by ";"; each is Key=Value with the key compared
// without regard to case and blanks around key and value dropped; a value
// in double or single quotes is taken without them. Parts without "=" and
// keys nobody asks for are ignored. Pure.

// The value of the first part with that key; none when no part has it.
std::optional<QString> ConnectionStringValue(const QString& connection, const QString& key);

// The SQLite file the string names with "Data Source": a relative path is
// taken relative to `workingFolder`. Empty when the string names none.
QString ConnectionDataSource(const QString& connection, const QString& workingFolder);
