#pragma once
#include <QByteArray>
#include <QList>
#include <ostream>

// Hex with blanks for readability: hex("01 62 76") is the bytes 01 62 76.
inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

inline QByteArray repeated(char byte, qsizetype count)
{
    return QByteArray(count, byte);
}

// Lets gtest print byte strings as hex when an expectation fails.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '[' << bytes.toHex(' ').toStdString() << ']';
}
QT_END_NAMESPACE
