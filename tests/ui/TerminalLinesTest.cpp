// Lines printed for a terminal: whoever wrote their text, no control
// character reaches the terminal raw.
#include "platform/ui/TerminalLines.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

// One row of the table: `what` names the case in a failure message, `text` is the input, and
// `printed` is what TerminalSafeText must return for it.
struct Case {
    const char* what;
    QString text;
    QString printed;
};

} // namespace

TEST(TerminalLines, ControlCharactersAreShownVisiblyAndEverythingElseAsItIs)
{
    // Control characters, DEL and the C1 range come out as a backslash, x and two lowercase hex
    // digits, while newline and U+00A0 stay as they are. Text that already reads like an escape is
    // left untouched, so a real ESC and a typed one print alike.
    const QList<Case> cases = {
        {"empty", QString(), QString()},
        {"plain and Chinese text", QStringLiteral("DTU00001 登录成功 ~"), QStringLiteral("DTU00001 登录成功 ~")},
        {"clear screen", QStringLiteral("a\x1b[2Jb"), QStringLiteral("a\\x1b[2Jb")},
        {"set title", QStringLiteral("\x1b]0;owned\x07"), QStringLiteral("\\x1b]0;owned\\x07")},
        {"NUL", QString(QChar(0)) + QStringLiteral("x"), QStringLiteral("\\x00x")},
        {"carriage return, tab, backspace", QStringLiteral("a\rb\tc\bd"), QStringLiteral("a\\x0db\\x09c\\x08d")},
        {"the line end stays", QStringLiteral("a\nb"), QStringLiteral("a\nb")},
        {"DEL", QStringLiteral("a\x7f"), QStringLiteral("a\\x7f")},
        {"C1 controls", QString(QChar(0x9B)) + QChar(0x80) + QChar(0x9F) + QChar(0xA0),
         QStringLiteral("\\x9b\\x80\\x9f") + QChar(0xA0)},
        {"text that looks like an escape", QStringLiteral("\\x1b"), QStringLiteral("\\x1b")},
    };
    // The `what` label rides on each expectation, so a failure names its row.
    for (const Case& c : cases)
        EXPECT_EQ(TerminalSafeText(c.text), c.printed) << c.what;
}

TEST(TerminalLines, ALineIsWrittenInUtf8WithItsLineEnd)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // The temporary file supplies only a name and a lifetime; the line is written through a
    // separate stdio stream opened for writing.
    std::FILE* stream = std::fopen(file.fileName().toLocal8Bit().constData(), "w");
    ASSERT_NE(stream, nullptr);
    // The expected bytes are the two characters in UTF-8, then the escaped ESC as plain text and a
    // newline. The empty line contributes only its newline.
    WriteTerminalLine(stream, QStringLiteral("收到\x1b[2J"));
    WriteTerminalLine(stream, QString());
    // The stream is closed before the read so its buffered bytes are in the file when readAll
    // looks.
    std::fclose(stream);
    EXPECT_EQ(file.readAll(), QByteArray("\xE6\x94\xB6\xE5\x88\xB0\\x1b[2J\n\n"));
}
