#pragma once
// The byte form of a fuzz input: a host byte, then operations, each an
// operation byte and (for most) a chunk of bytes. A chunk is a length of one
// byte (below 0x80) or two (high bit set: 15 bits), then that many bytes, or
// fewer when the input ends first. Every input decodes to something, so the
// fuzzer never wastes a run on a parse error.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace quorifuzz {

class ScriptReader {
public:
    ScriptReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool atEnd() const { return at_ >= size_; }
    // 0 once the input is used up.
    uint8_t byte();
    QByteArray chunk();
    // Everything not read yet.
    QByteArray rest();

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The chunk form of `bytes` (at most 0x7FFF of them are kept).
QByteArray EncodeChunk(const QByteArray& bytes);

// What an operation does; its byte is (kind << 3) | slot, bit 5 a variant.
enum class OpKind : uint8_t {
    TcpRead,       // the chunk is one read of the slot's connection
    TcpReadClose,  // a read, then the peer closes
    TcpDrop,       // no chunk: the peer closes, or with the variant bit the socket fails
    UdpDatagram,   // the chunk is one datagram from the slot's sender
};

// Operation bytes of the TCP flavour: kinds in the order above. The UDP
// flavour maps kinds 0 to 2 to datagrams and kind 3 to a TCP read, so that
// each target spends most of its runs on its own path.
enum class Flavour { Tcp, Udp };
OpKind DecodeOpKind(uint8_t op, Flavour flavour);
uint8_t EncodeOp(OpKind kind, int slot, Flavour flavour, bool variant = false);

} // namespace quorifuzz
