/*
 * Reads the byte form of a fuzz input, where reading past the end yields zeros and short chunks
 * instead of errors, and writes chunks and operation bytes back in the same form.
 */
#include "FuzzScript.h"

namespace quorifuzz {

uint8_t ScriptReader::byte()
{
    return at_ < size_ ? data_[at_++] : 0;
}

QByteArray ScriptReader::chunk()
{
    size_t length = byte();
    // A set high bit makes a 15-bit length: bytes 0x81 0x02 give (0x01 << 8) | 0x02 = 258.
    if (length & 0x80)
        length = ((length & 0x7F) << 8) | byte();
    if (length > size_ - at_)
        length = size_ - at_;
    QByteArray bytes(reinterpret_cast<const char*>(data_ + at_), qsizetype(length));
    at_ += length;
    return bytes;
}

QByteArray ScriptReader::rest()
{
    QByteArray bytes(reinterpret_cast<const char*>(data_ + at_), qsizetype(size_ - at_));
    at_ = size_;
    return bytes;
}

QByteArray EncodeChunk(const QByteArray& bytes)
{
    const QByteArray kept = bytes.left(0x7FFF);
    QByteArray out;
    if (kept.size() < 0x80) {
        out.append(char(kept.size()));
    } else {
        out.append(char(0x80 | (kept.size() >> 8)));
        out.append(char(kept.size() & 0xFF));
    }
    return out + kept;
}

OpKind DecodeOpKind(uint8_t op, Flavour flavour)
{
    // Bits 3 and 4 hold the kind: op 0x18 is kind 3, TcpDrop in the TCP flavour but TcpRead in the
    // UDP one.
    const int kind = (op >> 3) & 3;
    if (flavour == Flavour::Tcp)
        return OpKind(kind);
    return kind == 3 ? OpKind::TcpRead : OpKind::UdpDatagram;
}

uint8_t EncodeOp(OpKind kind, int slot, Flavour flavour, bool variant)
{
    int code = int(kind);
    if (flavour == Flavour::Udp)
        code = kind == OpKind::UdpDatagram ? 0 : 3;
    return uint8_t((code << 3) | (slot & 7) | (variant ? 0x20 : 0));
}

} // namespace quorifuzz
