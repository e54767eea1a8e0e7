// What the console prints on standard output without a display comes in
// part from the network: DTU IDs, data, the IDs of DTUs that register
// themselves. None of it reaches the operator's terminal as a control
// sequence (clear the screen, set the title, a NUL): each such character
// is printed visibly as \xHH.
#include "DeskProgram.h"

#include "support/LoopWait.h"

using namespace consoletest;
using quoritest::waitUntil;

namespace {

// The bytes of the printed output that a terminal would take as a control:
// C0 but the line end, DEL, and C1 characters in UTF-8.
QByteArray controlBytesIn(const QByteArray& printed)
{
    QByteArray found;
    for (qsizetype i = 0; i < printed.size(); ++i) {
        const auto b = quint8(printed[i]);
        if ((b < 0x20 && b != '\n') || b == 0x7F)
            found += char(b);
        else if (b == 0xC2 && i + 1 < printed.size() && quint8(printed[i + 1]) >= 0x80 && quint8(printed[i + 1]) <= 0x9F)
            found += printed.mid(i, 2);
    }
    return found;
}

} // namespace

TEST(TerminalOutput, NetworkBytesInLogLinesArePrintedVisiblyFromEverySource)
{
    DeskProgram desk;
    ASSERT_TRUE(desk.prepare());
    ASSERT_TRUE(desk.start()) << desk.output.toStdString();

    struct Source {
        const char* what;
        QByteArray id;       // the login's ID
        QByteArray data;     // sent once logged in (empty: none)
        int logins;          // how often it logs in (a self-registering DTU needs two)
        QString printed;     // what the terminal shows of it
    };
    const QList<Source> sources = {
        {"a refused login with an unregistered ID", QByteArray("\x1b[2J\x1b]0;", 8), {}, 1,
         QStringLiteral("dtuid=\\x1b[2J\\x1b]0;,密码=******,登录失败,DTUID非法")},
        {"a registered DTU's data", "DTU00001", QByteArray("\x1b]0;owned\x07\x00\x08\x7f", 13), 1,
         QStringLiteral("\\x1b]0;owned\\x07\\x00\\x08\\x7f")},
        {"a DTU that registers itself", QByteArray("steward\x1b", 8), {}, 2,
         QStringLiteral("dtuid=steward\\x1b,密码=******,登录成功")},
    };
    std::vector<std::unique_ptr<quoritest::ScriptedTcpDtu>> dtus;
    for (const Source& source : sources) {
        SCOPED_TRACE(source.what);
        for (int n = 0; n < source.logins; ++n) {
            auto dtu = std::make_unique<quoritest::ScriptedTcpDtu>();
            ASSERT_TRUE(dtu->connect(kServicePort));
            const int before = desk.timesPrinted(QStringLiteral(" 收到登录包,dtuid="));
            dtu->login(source.id, "123456");
            ASSERT_TRUE(waitUntil([&] { return desk.timesPrinted(QStringLiteral(" 收到登录包,dtuid=")) > before; }, 10000))
                << desk.output.toStdString();
            dtus.push_back(std::move(dtu));
        }
        if (!source.data.isEmpty())
            dtus.back()->send("Z" + source.data);
        EXPECT_TRUE(waitUntil([&] { return desk.printed(source.printed); }, 10000)) << desk.output.toStdString();
    }
    EXPECT_EQ(controlBytesIn(desk.output).toHex(' ').toStdString(), "");
}
