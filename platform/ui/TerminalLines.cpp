/*
 * `WriteTerminalLine` escapes the text through `TerminalSafeText`, then writes it with its line
 * end as one UTF-8 buffer and flushes it.
 */
#include "platform/ui/TerminalLines.h"

#include <QByteArray>

namespace {

bool isControl(char16_t c)
{
    // This covers C0 except '\n', DEL at 0x7F, and C1 from 0x80 to 0x9F.
    return (c < 0x20 && c != u'\n') || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString TerminalSafeText(QStringView text)
{
    static const char digits[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!isControl(c)) {
            out += ch;
            continue;
        }
        out += QLatin1String("\\x");
        // Every escaped code is at most 0x9F, so two hex digits always suffice. ESC (0x1B) becomes
        // "\x1b" and DEL becomes "\x7f".
        out += QLatin1Char(digits[c >> 4]);
        out += QLatin1Char(digits[c & 0xF]);
    }
    return out;
}

void WriteTerminalLine(std::FILE* stream, QStringView line)
{
    const QByteArray bytes = TerminalSafeText(line).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
