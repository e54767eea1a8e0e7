#include "platform/codec/Cp936.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

constexpr const char* GbkName = "GBK";
// QString holds native-order UTF-16; no byte order mark is wanted.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* Utf16Name = "UTF-16LE";
#else
constexpr const char* Utf16Name = "UTF-16BE";
#endif

constexpr char16_t ReplacementChar = 0xFFFD;
constexpr char UnmappableByte = '?';

// One iconv descriptor per thread and direction: iconv keeps state in the
// descriptor, so it must never be shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd_ != iconv_t(-1); }

    // Returns the descriptor in its initial state.
    iconv_t reset()
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

// Output buffer that iconv writes into and that can grow midway.
class Output {
public:
    explicit Output(qsizetype bytes) : buffer_(bytes, Qt::Uninitialized) {}

    char** cursor() { return &cursor_; }
    size_t* left() { return &left_; }

    void begin()
    {
        cursor_ = buffer_.data();
        left_ = size_t(buffer_.size());
    }

    void ensure(size_t bytes)
    {
        if (left_ < bytes)
            grow(bytes);
    }

    void grow(size_t bytes)
    {
        const qsizetype used = cursor_ - buffer_.data();
        buffer_.resize(buffer_.size() * 2 + qsizetype(bytes));
        cursor_ = buffer_.data() + used;
        left_ = size_t(buffer_.size() - used);
    }

    void put(const void* data, size_t bytes)
    {
        ensure(bytes);
        memcpy(cursor_, data, bytes);
        cursor_ += bytes;
        left_ -= bytes;
    }

    QByteArray take()
    {
        buffer_.resize(cursor_ - buffer_.data());
        return std::move(buffer_);
    }

private:
    QByteArray buffer_;
    char* cursor_ = nullptr;
    size_t left_ = 0;
};

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

} // namespace

namespace Cp936 {

QByteArray fromUnicode(QStringView text)
{
    if (text.isEmpty())
        return {};
    // The code page is ASCII below 0x80, and IDs and most texts are ASCII:
    // they need no converter.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.toLatin1();
    thread_local Converter converter(GbkName, Utf16Name);
    if (!converter.valid()) {
        // Without the GBK module only ASCII survives.
        QByteArray ascii(text.size(), UnmappableByte);
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i].unicode() < 0x80)
                ascii[i] = char(text[i].unicode());
        return ascii;
    }
    iconv_t cd = converter.reset();

    const char16_t* units = text.utf16();
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(units));
    size_t inLeft = size_t(text.size()) * sizeof(char16_t);
    Output out(text.size() * 2 + 2); // GBK needs at most two bytes per unit
    out.begin();

    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, out.cursor(), out.left()) != size_t(-1))
            break;
        if (errno == E2BIG) {
            out.grow(16);
            continue;
        }
        // EILSEQ (unmappable or lone surrogate) or EINVAL (surrogate cut
        // off at the end): one '?' for the character, then go on.
        const auto* at = reinterpret_cast<const char16_t*>(in);
        size_t skip = sizeof(char16_t);
        if (inLeft >= 2 * sizeof(char16_t) && isHighSurrogate(at[0]) && isLowSurrogate(at[1]))
            skip = 2 * sizeof(char16_t);
        out.put(&UnmappableByte, 1);
        in += skip;
        inLeft -= skip;
        cd = converter.reset();
    }
    return out.take();
}

QString toUnicode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    thread_local Converter converter(Utf16Name, GbkName);
    if (!converter.valid()) {
        QString ascii(bytes.size(), QChar(ReplacementChar));
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (quint8(bytes[i]) < 0x80)
                ascii[i] = QChar(quint8(bytes[i]));
        return ascii;
    }
    iconv_t cd = converter.reset();

    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    Output out((bytes.size() + 1) * qsizetype(sizeof(char16_t))); // at most one unit per byte
    out.begin();

    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, out.cursor(), out.left()) != size_t(-1))
            break;
        if (errno == E2BIG) {
            out.grow(16);
            continue;
        }
        // EILSEQ or EINVAL: this byte starts no character.
        out.put(&ReplacementChar, sizeof ReplacementChar);
        ++in;
        --inLeft;
        cd = converter.reset();
    }
    const QByteArray utf16 = out.take();
    QString text(utf16.size() / qsizetype(sizeof(char16_t)), Qt::Uninitialized);
    memcpy(text.data(), utf16.constData(), size_t(text.size()) * sizeof(char16_t));
    return text;
}

} // namespace Cp936
