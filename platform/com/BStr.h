#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace qcom {

// The automation string: a pointer to UTF-16 code units, preceded in memory
// by its length in bytes (32 bits) and followed by a two-byte zero. The byte
// length may be odd: a byte-length allocation holds raw payloads, byte i of
// the payload being byte i of the string's memory. A null BSTR is an empty
// string everywhere.
using BSTR = char16_t*;

BSTR SysAllocString(const char16_t* text);
// `chars` code units copied from `text`, or zero-filled when `text` is null.
BSTR SysAllocStringLen(const char16_t* text, uint32_t chars);
// `byteLen` bytes copied from `bytes`, or zero-filled when `bytes` is null.
BSTR SysAllocStringByteLen(const char* bytes, uint32_t byteLen);
// Replaces *target by a new string of `chars` code units from `text` (which
// may point into the old string). False when it cannot allocate; the old
// string is then kept.
bool SysReAllocStringLen(BSTR* target, const char16_t* text, uint32_t chars);
void SysFreeString(BSTR s);
uint32_t SysStringLen(BSTR s);     // code units: byte length / 2
uint32_t SysStringByteLen(BSTR s);

// Conversions. A QString becomes a new BSTR the caller owns.
BSTR allocBStr(const QString& text);
QString toQString(BSTR s);
// The whole memory of the string (its byte length), raw.
QByteArray bytesOf(BSTR s);
// A new string whose memory is exactly these bytes.
BSTR allocBStrBytes(const QByteArray& bytes);

// One string's memory, filled again and again: a caller that hands out a
// string for the length of a call only (an event's argument) needs no
// allocation per call. What fill() returns is a valid string until the next
// fill() or the buffer's end; nobody may free it.
class BStrBuffer {
public:
    BStrBuffer() = default;
    ~BStrBuffer();
    BStrBuffer(const BStrBuffer&) = delete;
    BStrBuffer& operator=(const BStrBuffer&) = delete;

    // A string whose memory begins with the `byteLen` bytes and is zero
    // after them (`zeroBytes` more bytes, then the terminating zero); null
    // when it cannot allocate.
    BSTR fill(const char* bytes, uint32_t byteLen, uint32_t zeroBytes = 0);

private:
    char* memory_ = nullptr;
    size_t capacity_ = 0; // bytes the string may hold
};

// Owns one BSTR and frees it when it goes.
class BStr {
public:
    BStr() = default;
    explicit BStr(const QString& text) : s_(allocBStr(text)) {}
    explicit BStr(const char16_t* text) : s_(SysAllocString(text)) {}
    static BStr attach(BSTR s) { BStr b; b.s_ = s; return b; }
    static BStr fromBytes(const QByteArray& bytes) { return attach(allocBStrBytes(bytes)); }
    static BStr copyOf(BSTR s)
    {
        return attach(s ? SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s)) : nullptr);
    }

    BStr(BStr&& other) noexcept : s_(other.s_) { other.s_ = nullptr; }
    BStr& operator=(BStr&& other) noexcept;
    BStr(const BStr&) = delete;
    BStr& operator=(const BStr&) = delete;
    ~BStr() { SysFreeString(s_); }

    BSTR get() const { return s_; }
    // Hands the string over; the caller frees it.
    BSTR release() { BSTR s = s_; s_ = nullptr; return s; }
    void reset(BSTR s = nullptr);
    // For an out argument: frees the current string and lends its slot.
    BSTR* out() { reset(); return &s_; }

    uint32_t length() const { return SysStringLen(s_); }
    uint32_t byteLength() const { return SysStringByteLen(s_); }
    QString toQString() const { return qcom::toQString(s_); }
    QByteArray bytes() const { return bytesOf(s_); }

private:
    BSTR s_ = nullptr;
};

} // namespace qcom
