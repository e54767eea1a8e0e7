/*
 * Computes the CRC with a 256-entry table built at compile time. Each entry is one byte value
 * shifted through the reflected polynomial for eight bits, so the loop below needs one lookup per
 * byte.
 */
#include "console/modbuscrc.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::array<uint16_t, 256> makeTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        uint16_t crc = uint16_t(n);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        table[n] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = makeTable();

} // namespace

QByteArray CalcModbusCrc(QByteArrayView bytes)
{
    uint16_t crc = 0xFFFF;
    // The low byte of the register, mixed with the input byte, picks the entry, and the high byte
    // shifts down into it. An empty view leaves 0xFFFF, giving FF FF.
    for (char b : bytes)
        crc = uint16_t(kTable[(crc ^ uint8_t(b)) & 0xFF] ^ (crc >> 8));
    QByteArray out(2, '\0');
    out[0] = char(crc & 0xFF);
    out[1] = char(crc >> 8);
    return out;
}
