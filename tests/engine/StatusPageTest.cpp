// The service port answering browsers: the status page, a DTU's own page,
// and the same page rendered by a real browser.
#include "EngineFixture.h"
#include "LoopbackPeer.h"
#include "engine/StatusPageText.h"
#include "platform/codec/Cp936.h"
#include "support/LoopWait.h"
#include "support/ScriptedDtu.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Adds the user-click event to the recorded lines, as "UserClick <id> <raw request>", so tests can
// compare it with the other events.
class BrowserEvents : public RecordingEvents {
public:
    void OnUserClick(const QByteArray& id, const QByteArray& request) override
    {
        lines << "UserClick " + QString::fromLatin1(id) + " " + QString::fromLatin1(request);
    }
};

struct StatusPageFixture : ::testing::Test {
    TQuorilink control;
    BrowserEvents events;

    void SetUp() override
    {
        control.setEvents(&events);
        ASSERT_EQ(control.Init(), 0);
        // Tests never assume a port; port() reads back the one the server listens on.
        ASSERT_EQ(control.StartService(0), 0);
    }
    void TearDown() override
    {
        // The events member is destroyed before control, so the pointer is cleared here to keep
        // control from holding a dangling receiver.
        control.DeInit();
        control.setEvents(nullptr);
    }
    TDataCenter& engine() { return *control.engine(); }
    int port() { return engine().SocketSet->Server->port(); }

    // Registers the DTU and then fixes its state, phone and both times, so that the rendered cells
    // can be predicted exactly.
    TDTUChannel* dtu(const QByteArray& id, int status, const QByteArray& phone = "13800000000")
    {
        EXPECT_EQ(engine().RegisterDTU(id, "123456"), 0);
        TDTUChannel* c = engine().FindDTU(id);
        c->Status = status;
        c->SetPhoneNo(phone);
        c->LogonTime = QDateTime(QDate(2026, 12, 14), QTime(8, 0, 1)).toMSecsSinceEpoch();
        c->LastUpdate = QDateTime(QDate(2026, 12, 14), QTime(9, 0, 2)).toMSecsSinceEpoch();
        return c;
    }

    // Sends one request as a browser would and returns all the center
    // wrote before it closed the connection.
    QByteArray ask(const QByteArray& request)
    {
        // Each request uses a fresh connection, and the center is expected to close it after
        // answering; raw then holds every byte written.
        quoritest::ScriptedTcpDtu browser;
        EXPECT_TRUE(browser.connect(port()));
        browser.sendRaw(request);
        EXPECT_TRUE(browser.waitClosed());
        return browser.raw;
    }
};

QByteArray get(const QByteArray& path)
{
    // The path is given without its leading slash, so an empty path asks for "/".
    return "GET /" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n";
}

// The IDs of the rows of a page, in page order.
QStringList listedIds(const QByteArray& page)
{
    QStringList ids;
    // The ID cell follows the state cell.
    static const QRegularExpression idCell(QString::fromUtf8(R"re((?:在线|离线)</td>\r\n<td   bgColor="#ffffff">([^&]*)&nbsp;</td>)re"));
    // The page is sent in code page 936, so it is decoded before the Chinese text in the pattern
    // can match.
    for (auto it = idCell.globalMatch(Cp936::toUnicode(page)); it.hasNext();)
        ids << it.next().captured(1);
    return ids;
}

} // namespace

TEST_F(StatusPageFixture, RequestPathSelectsTheListedDtus)
{
    // DTUs are registered out of order; the page lists them in ID byte order, so uppercase IDs
    // come before lowercase ones.
    dtu("XY010003", csOffline);
    dtu("AB010001", csOnline);
    dtu("ab010002", csDisconnected);
    dtu("AB020004", csOnline);
    struct Case {
        QByteArray request;
        QStringList ids;
    } cases[] = {
        {get(""), {"AB010001", "AB020004", "XY010003", "ab010002"}},
        {get("ab01.htm"), {"AB010001", "ab010002"}},
        {get("ab*.htm"), {"AB010001", "AB020004", "ab010002"}},
        {get("AB02.HTM.htm"), {"AB020004"}},
        {get("none.htm"), {}},
    };
    for (const Case& c : cases) {
        const QByteArray answer = ask(c.request);
        // Even a filter that matches nothing gets a complete 200 page with no data rows.
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << c.request.constData();
        EXPECT_TRUE(answer.endsWith("</html>\r\n")) << c.request.constData();
        EXPECT_EQ(listedIds(answer), c.ids) << c.request.constData();
    }
}

TEST_F(StatusPageFixture, PageIsTheBuiltTextAndOtherPathsGetNothing)
{
    dtu("AB010001", csOnline);
    const QByteArray answer = ask(get("ab.htm"));
    // Everything but the query time, which may tick between the two.
    const qsizetype timeLine = answer.indexOf(Cp936::fromUnicode(u"查询时间="));
    ASSERT_GT(timeLine, 0);
    // The argument is the request text that follows "GET /"; only the part before its first dot,
    // "ab", matters here.
    const QByteArray built = engine().BuildStatusPage("ab.htm HTTP/1.1\r\nHo");
    EXPECT_EQ(answer.left(timeLine), built.left(timeLine));
    EXPECT_EQ(answer.mid(answer.indexOf("<table")), built.mid(built.indexOf("<table")));

    // Anything that is not a page request gets the connection closed with nothing written, and so
    // does a request cut short after the path.
    EXPECT_EQ(ask(get("favicon.ico")), QByteArray());
    EXPECT_EQ(ask("GET /x"), QByteArray());
}

TEST_F(StatusPageFixture, LargePageArrivesWhole)
{
    // Far more than the send buffer of a service-port connection.
    for (int i = 0; i < 300; ++i)
        dtu(QByteArray("AB") + QByteArray::number(100000 + i), i % 2 ? csOnline : csOffline);
    const QByteArray answer = ask(get(""));
    EXPECT_GT(answer.size(), 100000);
    EXPECT_TRUE(answer.endsWith("</html>\r\n"));
    // Counting all 300 rows shows that no part of the middle of the page was lost.
    EXPECT_EQ(listedIds(answer).size(), 300);
}

TEST_F(StatusPageFixture, BrowsersThatDoNotReadHoldNoMoreThanTheLimitTogether)
{
    for (int i = 0; i < 300; ++i)
        dtu(QByteArray("AB") + QByteArray::number(100000 + i), csOnline);
    // A blank filter lists every DTU, so this is the size of one full page.
    const qsizetype page = engine().BuildStatusPage(" ").size();
    // With a limit of 2.5 pages, two unread pages (2 × page) fit, but a third would raise the
    // total to 3 × page, which is over the limit.
    engine().BrowserBytesLimit = page * 5 / 2;

    // Browsers that never read, each asking once, one after the other.
    std::vector<std::unique_ptr<quoritest::LoopbackPeer>> browsers;
    QList<bool> answered;
    for (int i = 0; i < 4; ++i) {
        auto browser = std::make_unique<quoritest::LoopbackPeer>(4096);
        ASSERT_TRUE(browser->connect(port()));
        const qsizetype before = engine().BrowserBytesHeld();
        ASSERT_TRUE(browser->send(get("")));
        // Handled once it holds more, or once the center closed it unanswered.
        QByteArray got;
        // The wait ends once the center holds more bytes for this browser, or once it closes the
        // connection; in the second case the bytes read so far show whether anything was sent
        // before the close.
        ASSERT_TRUE(quoritest::waitUntil([&] {
            if (engine().BrowserBytesHeld() > before)
                return true;
            got += browser->readAvailable();
            return browser->closedByCenter;
        }));
        answered << (engine().BrowserBytesHeld() > before);
        if (!answered.last()) {
            EXPECT_TRUE(got.isEmpty()) << "browser " << i;
        }
        EXPECT_LE(engine().BrowserBytesHeld(), engine().BrowserBytesLimit) << "browser " << i;
        browsers.push_back(std::move(browser));
    }
    // The first two browsers are answered; the third and fourth are refused because their pages
    // would exceed the limit.
    EXPECT_EQ(answered, (QList<bool>{true, true, false, false}));

    // Once the first two have read their pages, a page goes out again.
    for (int i = 0; i < 2; ++i) {
        // Reading each page in full lets the center release the bytes it held for that browser.
        const QByteArray whole = browsers[size_t(i)]->read(page, 10000);
        EXPECT_TRUE(whole.endsWith("</html>\r\n")) << "browser " << i;
    }
    ASSERT_TRUE(quoritest::waitUntil([&] { return engine().BrowserBytesHeld() == 0; }));
    // The limit covers only unread bytes, so once these drain a new browser is served again.
    EXPECT_TRUE(ask(get("")).endsWith("</html>\r\n"));
}

TEST_F(StatusPageFixture, UserPageRequestFiresUserClickAndServesThePageOfARegisteredDtu)
{
    TDTUChannel* c = dtu("AB010001", csOnline);
    // The user page is stored as code page 936 bytes and served unchanged.
    c->Extras().UserPage = Cp936::fromUnicode(u"<html>历史数据</html>");
    struct Case {
        QByteArray request;
        QString clickedId;
        QByteArray answer;
    } cases[] = {
        {get("HIS_AB010001.htm"), "AB010001", c->Extras().UserPage},
        {get("HIS_AB010009.htm"), "AB010009", {}},
        {get("HIS_AB010001"), "", {}}, // no ".htm": no ID
        {get("a/HIS_AB01.htm"), "AB01.htm", {}},
    };
    for (const Case& k : cases) {
        events.lines.clear();
        EXPECT_EQ(ask(k.request), k.answer) << k.request.constData();
        // Every case fires exactly one click, carrying the whole raw request.
        EXPECT_EQ(events.lines, QStringList{"UserClick " + k.clickedId + " " + QString::fromLatin1(k.request)});
    }
}

// ------------------------------------------------------- in a real browser

namespace {

QString decodeEntities(QString text)
{
    text.replace("&nbsp;", QChar(0xA0));
    text.replace("&lt;", "<");
    text.replace("&gt;", ">");
    text.replace("&quot;", "\"");
    // "&amp;" is decoded last so that "&amp;lt;" becomes "&lt;" and not "<"; in any other order
    // the text would be decoded twice.
    text.replace("&amp;", "&");
    return text;
}

// The cells of the rows of the DTU table in a serialised DOM, each cell as
// its text with character references decoded (markup stays as it is).
QList<QStringList> renderedRows(const QString& dom)
{
    QList<QStringList> rows;
    // The data rows sit in the second, inner table, so the outer one is skipped; with fewer than
    // two tables, no rows are returned.
    const qsizetype inner = dom.indexOf("<table", dom.indexOf("<table") + 1);
    if (inner < 0)
        return rows;
    const QString table = dom.mid(inner, dom.indexOf("</table>", inner) - inner);
    static const QRegularExpression rowRe("<tr>(.*?)</tr>", QRegularExpression::DotMatchesEverythingOption);
    // Both patterns are lazy and cross line breaks, so each match stops at its own closing tag and
    // keeps any markup inside a cell.
    static const QRegularExpression cellRe("<td[^>]*>(.*?)</td>", QRegularExpression::DotMatchesEverythingOption);
    for (auto r = rowRe.globalMatch(table); r.hasNext();) {
        QStringList cells;
        for (auto c = cellRe.globalMatch(r.next().captured(1)); c.hasNext();)
            cells << decodeEntities(c.next().captured(1));
        rows << cells;
    }
    return rows;
}

// One line per row, cells separated by '|', for readable failures.
std::string shown(const QList<QStringList>& rows)
{
    QStringList lines;
    for (const QStringList& cells : rows)
        lines << cells.join('|');
    return lines.join('\n').toStdString();
}

// Every text cell ends with the non-breaking space from &nbsp;, and empty cells hold only that
// space. The times use the same fixed values as dtu(), formatted by FormatEngineTime, and both
// counters render as 0.
QStringList expectedRow(const char* state, const char* id, const QString& phone, bool withTimes)
{
    const QString nbsp(QChar(0xA0));
    return {QString::fromUtf8(state),
            QString::fromLatin1(id) + nbsp,
            phone + nbsp,
            nbsp,
            nbsp,
            withTimes ? FormatEngineTime(QDateTime(QDate(2026, 12, 14), QTime(8, 0, 1)).toMSecsSinceEpoch()) + nbsp : nbsp,
            withTimes ? FormatEngineTime(QDateTime(QDate(2026, 12, 14), QTime(9, 0, 2)).toMSecsSinceEpoch()) + nbsp : nbsp,
            "0" + nbsp,
            "0" + nbsp};
}

} // namespace

struct BrowserFixture : StatusPageFixture {
    // Loads the URL in headless Chromium while this thread keeps serving,
    // and returns the DOM it rendered.
    QString renderedDom(const QString& path)
    {
        const QString chromium = QStandardPaths::findExecutable("chromium");
        // Without the browser, the test fails and every rendered DOM is empty.
        EXPECT_FALSE(chromium.isEmpty()) << "the chromium package is needed (scripts/install-deps.sh)";
        if (chromium.isEmpty())
            return {};
        // Each run gets a new profile directory, so no browser state carries over between loads.
        QTemporaryDir profile;
        QProcess browser;
        browser.setProgram(chromium);
        browser.setArguments({"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                              "--disable-background-networking", "--disable-component-update", "--disable-sync",
                              "--disable-quic", "--user-data-dir=" + profile.path(), "--dump-dom",
                              QString("http://127.0.0.1:%1/%2").arg(port()).arg(path)});
        browser.start();
        EXPECT_TRUE(browser.waitForStarted(10000));
        // Waiting through waitUntil keeps this thread serving the browser's request. After 90
        // seconds the browser is killed, so a hung run cannot block the suite.
        const bool ended = quoritest::waitUntil([&] { return browser.state() == QProcess::NotRunning; }, 90000);
        EXPECT_TRUE(ended) << "chromium did not finish";
        if (!ended) {
            browser.kill();
            browser.waitForFinished(5000);
        }
        EXPECT_EQ(browser.exitCode(), 0) << browser.readAllStandardError().constData();
        return QString::fromUtf8(browser.readAllStandardOutput());
    }
};

TEST_F(BrowserFixture, RendersTheRowsOfTheStatusPage)
{
    dtu("AB010001", csOnline);
    // A phone number containing markup must come out as literal text in the DOM, not as an
    // element.
    dtu("AB020002", csOffline, "139<i>0002");
    dtu("ab010003", csDisconnected);
    dtu("XY010004", csOnline);
    const QString heading[] = {"状态", "设备编号", "SIM卡号", "安装地址", "工作参数", "最新登录时间", "最新通信时间", "发包数", "收包数"};
    const QStringList headingRow(std::begin(heading), std::end(heading));
    const QStringList ab01 = expectedRow("在线", "AB010001", "13800000000", true);
    // A DTU with csOffline shows no times, while a csDisconnected one still shows both.
    const QStringList ab02 = expectedRow("离线", "AB020002", "139<i>0002", false);
    const QStringList ab03 = expectedRow("离线", "ab010003", "13800000000", true);
    const QStringList xy04 = expectedRow("在线", "XY010004", "13800000000", true);

    const QString dom = renderedDom("");
    EXPECT_TRUE(dom.contains(QString::fromUtf8("GPRS设备信息，查询时间="))) << dom.toStdString();
    EXPECT_EQ(shown(renderedRows(dom)), shown({headingRow, ab01, ab02, xy04, ab03})); // ID byte order: X before a
    // Matching ignores case, so the filter "ab01" also lists the lowercase ab010003.
    EXPECT_EQ(shown(renderedRows(renderedDom("ab01.htm"))), shown({headingRow, ab01, ab03}));
    EXPECT_EQ(shown(renderedRows(renderedDom("ab*.htm"))), shown({headingRow, ab01, ab02, ab03}));
}
