// The application's error box under a stream of failures: a box runs a
// loop while it is open, as a modal box does, and the failures that come
// meanwhile go to the log, counted, instead of opening boxes inside it.
#include "ConsoleFixture.h"

#include "console/Messages.h"
#include "support/QtPrinters.h"

#include <algorithm>
#include <utility>

using namespace consoletest;
using quoritest::waitUntil;

namespace {

const QString kId = QStringLiteral("DTU00001");
const QByteArray kRawId = "DTU00001";

// Prompts whose boxes stay open, running the loop, until `closeWhen` holds
// (or a generous bound passes); each records how deeply it was nested.
class HeldPrompts : public Prompts {
public:
    PromptAnswer ask(const PromptRequest& request) override
    {
        texts << request.text;
        ++depth;
        deepest = std::max(deepest, depth);
        // Only the first box sets off the stream: a later one doing it again
        // would feed itself.
        if (onOpen && depth == 1)
            std::exchange(onOpen, nullptr)();
        waitUntil(closeWhen, 30000);
        --depth;
        return ScriptedPrompts::defaultAnswer(request.kind);
    }

    QStringList texts;
    int depth = 0;
    int deepest = 0;
    std::function<void()> onOpen;
    std::function<bool()> closeWhen = [] { return true; };
};

} // namespace

TEST_F(ConsoleTest, OneErrorBoxAtATimeTheFailuresMeanwhileAreLoggedAndCounted)
{
    prepareFolder();
    db->addRtu(kId, QStringLiteral("123456"));
    start();
    HeldPrompts held;
    ScopedPrompts scope(held);
    auto dtu = loginDtu(kRawId);
    ASSERT_TRUE(waitUntil([&] { return db->onlineOf(kId) == QStringLiteral("1"); }));
    db->exec(QStringLiteral("drop table rtuinfo"));

    // While the first box is open: a failure of another kind, then a DTU
    // logging in and out again and again, each step failing on rtuinfo.
    const int cycles = 30;
    auto logouts = [&] { return int(log().filter(QStringLiteral("收到注销")).size()); };
    const int logoutsBefore = logouts() + 1;
    held.onOpen = [&] {
        PostApplicationError(QStringLiteral("其他错误"), &main());
        for (int i = 0; i < cycles; ++i) {
            dtu->login(kRawId, "123456");
            dtu->send(BuildLogout(kRawId));
        }
    };
    held.closeWhen = [&] { return logouts() >= logoutsBefore + cycles; };
    dtu->send(BuildLogout(kRawId)); // the first failure: its box opens
    ASSERT_TRUE(waitUntil([&] { return !held.texts.isEmpty() && held.depth == 0; }, 30000));

    EXPECT_EQ(held.deepest, 1);
    ASSERT_EQ(held.texts.size(), 1);
    const QString error = held.texts.first();
    EXPECT_TRUE(error.contains(QStringLiteral("rtuinfo"))) << error.toStdString();
    EXPECT_EQ(logouts(), logoutsBefore + cycles); // every event was handled meanwhile
    // Each text once as it came, its repeats counted when the box closed.
    const QStringList errorLines = log().filter(QRegularExpression(QStringLiteral("rtuinfo|其他错误")));
    ASSERT_EQ(errorLines.size(), 3) << errorLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(errorLines[0], kNow + QStringLiteral(" 其他错误"));
    EXPECT_TRUE(errorLines[1].startsWith(kNow + QStringLiteral(" no such table: rtuinfo"))) << errorLines[1].toStdString();
    EXPECT_EQ(errorLines[2], errorLines[1] + QStringLiteral(" …(%1 more)").arg(2 * cycles - 1));

    // Closed: the next failure has a box of its own.
    dtu->login(kRawId, "123456");
    ASSERT_TRUE(waitUntil([&] { return held.texts.size() == 2 && held.depth == 0; }));
    EXPECT_TRUE(held.texts.last().contains(QStringLiteral("rtuinfo"))) << held.texts.last().toStdString();
    EXPECT_EQ(held.deepest, 1);
}

TEST_F(ConsoleTest, ErrorsPostedBeforeTheFirstBoxOpensShowOneBoxTheOthersAreLogged)
{
    prepareFolder();
    start();
    HeldPrompts held;
    ScopedPrompts scope(held);
    // Posted one after another from inside one event: no box is open yet
    // when they are posted, each waits for the loop; the first opens its
    // box, whose loop then runs the others.
    const QStringList texts{QStringLiteral("第一个错误"), QStringLiteral("第二个错误"), QStringLiteral("第三个错误")};
    for (const QString& text : texts)
        PostApplicationError(text, &main());
    held.closeWhen = [&] { return log().contains(kNow + QStringLiteral(" 第三个错误")); };
    ASSERT_TRUE(waitUntil([&] { return !held.texts.isEmpty() && held.depth == 0; }, 30000));
    EXPECT_EQ(held.deepest, 1);
    EXPECT_EQ(held.texts, QStringList{texts.first()});
    EXPECT_EQ(log().filter(QStringLiteral("错误")),
              (QStringList{kNow + QStringLiteral(" 第二个错误"), kNow + QStringLiteral(" 第三个错误")}));
}
