#pragma once
#include <QByteArray>
#include <QByteArrayView>

namespace bench {

// The bench fleet: DTU i of a fleet has the ID <letter><7 digits of i>, so
// that the generator, the servers and the runner agree on every ID without
// exchanging lists. Every DTU uses the same password.
inline const QByteArray kFleetPassword("bench1");

inline QByteArray fleetId(char letter, int index)
{
    QByteArray id(8, '0');
    id[0] = letter;
    for (int pos = 7; pos >= 1 && index > 0; --pos, index /= 10)
        id[pos] = char('0' + index % 10);
    return id;
}

// The index of a fleet ID, or -1 when it is not one of `letter`'s fleet.
inline int fleetIndex(QByteArrayView id, char letter)
{
    if (id.size() != 8 || id[0] != letter)
        return -1;
    int index = 0;
    for (int pos = 1; pos < 8; ++pos) {
        const char c = id[pos];
        if (c < '0' || c > '9')
            return -1;
        index = index * 10 + (c - '0');
    }
    return index;
}

} // namespace bench
