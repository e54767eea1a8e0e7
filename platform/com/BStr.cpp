#include "platform/com/BStr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qcom {

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);
// Two zero bytes end the string; one more keeps the code unit that covers
// the last byte of an odd byte length zero-terminated too.
constexpr size_t kSuffix = 3;
// Larger strings are refused so that the byte length always fits in 32 bits.
constexpr uint32_t kMaxByteLen = 0x7FFFFFF0u;

char* base(BSTR s) { return reinterpret_cast<char*>(s) - kPrefix; }

BSTR allocate(uint32_t byteLen)
{
    if (byteLen > kMaxByteLen)
        return nullptr;
    // malloc's alignment leaves the characters after the 4-byte prefix
    // aligned for char16_t.
    char* mem = static_cast<char*>(std::malloc(kPrefix + size_t(byteLen) + kSuffix));
    if (!mem)
        return nullptr;
    std::memcpy(mem, &byteLen, kPrefix);
    std::memset(mem + kPrefix + byteLen, 0, kSuffix);
    return reinterpret_cast<BSTR>(mem + kPrefix);
}

} // namespace

BSTR SysAllocString(const char16_t* text)
{
    if (!text)
        return nullptr;
    size_t n = 0;
    while (text[n])
        ++n;
    if (n > kMaxByteLen / 2)
        return nullptr;
    return SysAllocStringLen(text, uint32_t(n));
}

BSTR SysAllocStringLen(const char16_t* text, uint32_t chars)
{
    if (chars > kMaxByteLen / 2)
        return nullptr;
    return SysAllocStringByteLen(reinterpret_cast<const char*>(text), chars * 2);
}

BSTR SysAllocStringByteLen(const char* bytes, uint32_t byteLen)
{
    BSTR s = allocate(byteLen);
    if (!s)
        return nullptr;
    char* chars = reinterpret_cast<char*>(s);
    if (bytes)
        std::memcpy(chars, bytes, byteLen);
    else
        std::memset(chars, 0, byteLen);
    return s;
}

bool SysReAllocStringLen(BSTR* target, const char16_t* text, uint32_t chars)
{
    if (!target)
        return false;
    // Allocate before freeing: `text` may point into the old string.
    BSTR fresh = SysAllocStringLen(text, chars);
    if (!fresh)
        return false;
    SysFreeString(*target);
    *target = fresh;
    return true;
}

void SysFreeString(BSTR s)
{
    if (s)
        std::free(base(s));
}

uint32_t SysStringByteLen(BSTR s)
{
    if (!s)
        return 0;
    uint32_t byteLen = 0;
    std::memcpy(&byteLen, base(s), kPrefix);
    return byteLen;
}

uint32_t SysStringLen(BSTR s) { return SysStringByteLen(s) / 2; }

BSTR allocBStr(const QString& text)
{
    return SysAllocStringLen(reinterpret_cast<const char16_t*>(text.constData()), uint32_t(text.size()));
}

QString toQString(BSTR s)
{
    if (!s)
        return QString();
    return QString(reinterpret_cast<const QChar*>(s), qsizetype(SysStringLen(s)));
}

QByteArray bytesOf(BSTR s)
{
    if (!s)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(s), qsizetype(SysStringByteLen(s)));
}

BSTR allocBStrBytes(const QByteArray& bytes)
{
    return SysAllocStringByteLen(bytes.constData(), uint32_t(bytes.size()));
}

BStrBuffer::~BStrBuffer()
{
    std::free(memory_);
}

BSTR BStrBuffer::fill(const char* bytes, uint32_t byteLen, uint32_t zeroBytes)
{
    const size_t total = size_t(byteLen) + zeroBytes;
    if (total > kMaxByteLen)
        return nullptr;
    // An empty first string still needs memory for its length and zeros.
    if (!memory_ || total > capacity_) {
        // Grown in steps, so that payloads of one size settle at once.
        const size_t wanted = std::max<size_t>(total, std::max<size_t>(capacity_ * 2, 256));
        char* grown = static_cast<char*>(std::malloc(kPrefix + wanted + kSuffix));
        if (!grown)
            return nullptr;
        std::free(memory_);
        memory_ = grown;
        capacity_ = wanted;
    }
    const auto length = uint32_t(total);
    std::memcpy(memory_, &length, kPrefix);
    char* chars = memory_ + kPrefix;
    if (byteLen)
        std::memcpy(chars, bytes, byteLen);
    std::memset(chars + byteLen, 0, size_t(zeroBytes) + kSuffix);
    return reinterpret_cast<BSTR>(chars);
}

BStr& BStr::operator=(BStr&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

void BStr::reset(BSTR s)
{
    if (s != s_)
        SysFreeString(s_);
    s_ = s;
}

} // namespace qcom
