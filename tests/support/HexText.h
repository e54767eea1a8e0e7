#pragma once
// Bytes written as hex in a test's tables of cases, both ways: H("E0 00 30")
// (blanks allowed) gives the bytes, Hex(bytes) the text "E0 00 30". Qt's
// own conversion, not the code under test.
#include <QByteArray>
#include <QList>
#include <initializer_list>
#include <string>

namespace quoritest {

inline QByteArray H(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// H of each.
inline QList<QByteArray> HexList(std::initializer_list<const char*> hex)
{
    QList<QByteArray> out;
    for (const char* h : hex)
        out << H(h);
    return out;
}

// Upper-case pairs with a blank between them.
inline std::string Hex(const QByteArray& bytes)
{
    return bytes.toHex(' ').toUpper().toStdString();
}

} // namespace quoritest
