// The log memo: lines reach the widget in batches, the line bound holds at
// every append, and trimming sees the lines still waiting; the console's
// log stays bounded while its timer is off.
#include "ConsoleFixture.h"

#include "console/LogMemo.h"

#include <variant>

using namespace consoletest;
using quoritest::waitUntil;

namespace {

// One step on the memo.
struct Add {
    // Text handed to addLine; the cases expect any \r\n, \r or \n inside it to split it into
    // separate lines, and those count against the bound.
    QString text;
};
struct TrimTo {
    // Number of newest lines trimTo keeps, counting lines still waiting for a flush; 0 empties the
    // memo.
    int lines;
};
struct DeleteFirst {};
struct Flush {};
using Step = std::variant<Add, TrimTo, DeleteFirst, Flush>;

// Sends one step to the matching LogMemo call; anything not Add, TrimTo or DeleteFirst falls
// through to flush, so a new Step alternative needs its own branch here.
void apply(LogMemo& memo, const Step& step)
{
    if (const auto* add = std::get_if<Add>(&step))
        memo.addLine(add->text);
    else if (const auto* trim = std::get_if<TrimTo>(&step))
        memo.trimTo(trim->lines);
    else if (std::holds_alternative<DeleteFirst>(step))
        memo.deleteFirstLine();
    else
        memo.flush();
}

// What the widget itself shows.
QStringList shown(const LogMemo& memo)
{
    const QString text = memo.toPlainText();
    // An empty document still holds one block, and splitting an empty text gives one empty entry,
    // so an empty text in a single block is reported as no lines.
    return text.isEmpty() && memo.document()->blockCount() == 1 ? QStringList() : text.split(QLatin1Char('\n'));
}

Add add(const char* text)
{
    // Builds an Add from UTF-8 so the case table can use plain string literals.
    return {QString::fromUtf8(text)};
}

} // namespace

TEST(LogMemoTest, BoundTrimsAndDeletionsCountTheWaitingLinesAsShown)
{
    struct Case {
        const char* name;
        int maxLines;
        QList<Step> steps;
        QStringList expected;
    };
    // Each case runs on a fresh memo, and maxLines 0 means no bound. In the batch case with bound
    // 2, a is shown, then b, c, d and e wait; the bound drops a and the older waiting lines b and
    // c, leaving d and e.
    const Case cases[] = {
        {"the bound keeps the newest lines", 3, {add("a"), add("b"), add("c"), add("d"), add("e")}, {"c", "d", "e"}},
        {"the bound across batches", 3, {add("a"), add("b"), Flush{}, add("c"), add("d"), Flush{}, add("e")},
         {"c", "d", "e"}},
        {"a batch longer than the bound", 2, {add("a"), Flush{}, add("b"), add("c"), add("d"), add("e")}, {"d", "e"}},
        {"line breaks make lines, also against the bound", 3, {add("a"), add("b\r\nc\rd\ne")}, {"c", "d", "e"}},
        {"no bound keeps everything", 0, {add("a"), add("b"), Flush{}, add("c")}, {"a", "b", "c"}},
        {"trimming reaches into the waiting lines", 0, {add("a"), add("b"), Flush{}, add("c"), add("d"), TrimTo{1}},
         {"d"}},
        {"trimming to nothing, then a new line", 0, {add("a"), Flush{}, add("b"), TrimTo{0}, add("c")}, {"c"}},
        {"deleting the first line takes a shown one first", 0,
         {add("a"), add("b"), Flush{}, add("c"), DeleteFirst{}, DeleteFirst{}}, {"c"}},
        {"deleting every line", 0, {add("a"), Flush{}, add("b"), DeleteFirst{}, DeleteFirst{}, DeleteFirst{}}, {}},
        {"trimming what was shown, then adding", 0,
         {add("a"), add("b"), add("c"), Flush{}, TrimTo{1}, add("d"), Flush{}, add("e")}, {"c", "d", "e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogMemo memo;
        memo.setMaxLines(c.maxLines);
        for (const Step& step : c.steps)
            apply(memo, step);
        // lines() and lineCount() are checked before the flush, so they must already count the
        // waiting lines; the flush must then show exactly the same list.
        EXPECT_EQ(memo.lines(), c.expected);
        EXPECT_EQ(memo.lineCount(), c.expected.size());
        memo.flush();
        EXPECT_EQ(shown(memo), c.expected);
        EXPECT_EQ(memo.lines(), c.expected);
    }
}

TEST(LogMemoTest, AddedLinesReachTheWidgetOnTheirOwnAndAreEchoedAtOnce)
{
    LogMemo memo;
    QStringList echoed;
    // The echo runs at once inside addLine, with \r\n turned into \n but the text kept as one
    // entry, while the widget still waits.
    memo.setEcho([&](const QString& line) { echoed << line; });
    memo.setMaxLines(2);
    memo.addLine(QStringLiteral("one"));
    memo.addLine(QStringLiteral("two\r\nthree"));
    EXPECT_EQ(echoed, (QStringList{QStringLiteral("one"), QStringLiteral("two\nthree")}));
    EXPECT_TRUE(shown(memo).isEmpty()); // together, at the loop's next pass
    // The second add split into two lines, so the bound of 2 leaves two and three once the event
    // loop has run.
    EXPECT_TRUE(waitUntil([&] { return shown(memo) == QStringList{QStringLiteral("two"), QStringLiteral("three")}; }))
        << shown(memo).join(QLatin1Char('|')).toStdString();
}

TEST_F(ConsoleTest, TheLogStaysBoundedWhileTheServiceIsStopped)
{
    prepareFolder();
    start();
    click("btStopService");
    // With Timer1 stopped no timer trimming happens, so only the memo's own bound can hold the log
    // at MaxLogLines.
    ASSERT_FALSE(main().Timer1().isActive());

    // OPC clients connecting, one at a time, each logged; nothing trims by
    // timer meanwhile.
    const QString connected = QStringLiteral("OPC Server建立连接");
    // Each round logs two lines, so MaxLogLines rounds write twice the bound and the log must
    // overflow.
    const int rounds = TfrmMain::MaxLogLines;
    for (int i = 0; i < rounds; ++i) {
        main().AddLog(QStringLiteral("round %1").arg(i));
        OpcClient client;
        ASSERT_TRUE(client.connect(opcPort())) << i;
        ASSERT_TRUE(waitUntil([&] { return log().last() == connected; })) << i;
    }
    const QStringList lines = log();
    EXPECT_EQ(lines.size(), TfrmMain::MaxLogLines);
    EXPECT_EQ(main().Memo1().lineCount(), TfrmMain::MaxLogLines);
    // The newest two lines must be the last round's line followed by its connect line, so the
    // oldest lines were the ones dropped.
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{QStringLiteral("round %1").arg(rounds - 1), connected}));
    main().Memo1().flush();
    // After a flush the widget's own block count must obey the bound too, not only the memo's
    // count.
    EXPECT_EQ(main().Memo1().document()->blockCount(), TfrmMain::MaxLogLines);
}

TEST(LogMemoTest, KeepsNoUndoStepsWhateverItShowsAndDrops)
{
    // A busy log: lines added, shown, trimmed and deleted, again and again.
    LogMemo memo;
    memo.setMaxLines(200);
    // Adds, deletions every seventh line and trims with flushes every fiftieth line touch every
    // path that could leave undo history.
    for (int i = 0; i < 2000; ++i) {
        memo.addLine(QStringLiteral("line %1").arg(i));
        if (i % 7 == 0)
            memo.deleteFirstLine();
        if (i % 50 == 0) {
            memo.trimTo(150);
            memo.flush();
        }
    }
    memo.flush();
    EXPECT_FALSE(memo.document()->isUndoRedoEnabled());
    EXPECT_EQ(memo.document()->availableUndoSteps(), 0);
    EXPECT_EQ(memo.document()->availableRedoSteps(), 0);
    // What it holds is the lines it shows.
    EXPECT_LE(memo.lineCount(), 200);
    // Once flushed, nothing waits, so the block count equals the memo's line count.
    EXPECT_EQ(memo.document()->blockCount(), memo.lineCount());
}

TEST_F(ConsoleTest, TheConsolesLogKeepsNoUndoSteps)
{
    prepareFolder();
    start();
    for (int i = 0; i < 500; ++i)
        main().AddLog(QStringLiteral("line %1").arg(i));
    // Runs the timer handler directly instead of waiting for the timer to fire.
    main().Timer1Timer();
    main().Memo1().flush();
    EXPECT_EQ(main().Memo1().document()->availableUndoSteps(), 0);
    EXPECT_EQ(main().Memo1().document()->blockCount(), TfrmMain::MaxLogLines);
}
