#pragma once
#include <QByteArray>
#include <QString>
#include <ostream>

// Qt texts as text in the tests' failure messages (gtest finds these by
// argument-dependent lookup), lists of them included.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
