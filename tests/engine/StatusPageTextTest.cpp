/*
 * Pins the exact bytes BuildStatusPageText produces for a query time and a list of rows, from the
 * HTTP header through the closing tags. It also tests StatusPageFilter and StatusPageLists, which
 * choose the rows from a request. Expected pages are written as Unicode lines and encoded the way
 * they are served, so each comparison is byte for byte, including the exact spacing inside td tags
 * and the escaping of every text value.
 */
#include "engine/StatusPageText.h"
#include "platform/codec/Cp936.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Lines as they should be served, each ended by CR LF, in code page 936.
QByteArray served(const QStringList& lines)
{
    // The join leaves the last line without an ending, so one more CR LF is added to match the
    // page's final line.
    return Cp936::fromUnicode(lines.join("\r\n") + "\r\n");
}

// The header block ends with a blank line, and the page refreshes every 60 seconds and declares
// gb2312. The query-time line holds exactly the string passed in, and the heading row names all
// nine columns.
const QStringList kTop = {
    "HTTP/1.1 200 OK",
    "Server: Microsoft-IIS/5.1",
    "X-Powered-By: ASP.NET",
    "Content-Type: text/html",
    "Accept-Ranges: bytes",
    "",
    "<html>",
    "",
    "<head>",
    "<title>GPRS设备在线查询页面</title>",
    R"(<META http-equiv="Refresh" content="60">)",
    R"(<meta http-equiv="Content-Type" content="text/html; charset=gb2312">)",
    "</head>",
    "<body>",
    "<BASEFONT SIZE=10></BASEFONT>",
    "GPRS设备信息，查询时间=2026-12-14 09:05:03",
    R"(<table    border="0"  bordercolor="#ffffff">)",
    "<tr>",
    R"(<td width="100%"><table    cellSpacing="1" cellPadding="5"  width="100%" bgColor="#aaaaaa" border="0">)",
    "<tr>",
    R"(<td width="100" height="30" bgColor="#5555ff">状态</td>)",
    R"(<td width="80" bgColor="#6666ff">设备编号</td>)",
    R"(<td width="180" bgColor="#7777ff">SIM卡号</td>)",
    R"(<td width="280" bgColor="#8888ff">安装地址</td>)",
    R"(<td width="280" bgColor="#9999ff">工作参数</td>)",
    R"(<td width="350" bgColor="#aaaaff">最新登录时间</td>)",
    R"(<td width="350" bgColor="#bbbbff">最新通信时间</td>)",
    R"(<td width="120" bgColor="#ccccff">发包数</td>)",
    R"(<td width="120" bgColor="#ddddff">收包数</td>)",
    "</tr>",
};

// Closes the inner table, then the outer row and table, then the body and the document.
const QStringList kBottom = {"</table></td>", "</tr>", "</table>", "<p>", "</p>", "</body>", "</html>"};

// The read count of 4000000000 is above the signed 32-bit maximum, so the page must print it
// unsigned.
StatusPageRow row(const char* id, bool online, bool loggedOut)
{
    StatusPageRow r;
    r.id = id;
    r.phone = "13800000000";
    r.online = online;
    r.loggedOut = loggedOut;
    r.logonTime = "2026-12-14 08:00:01";
    r.lastUpdate = "2026-12-14 09:00:02";
    r.sendCount = 12;
    r.readCount = 4000000000u;
    return r;
}

} // namespace

TEST(StatusPageText, PageWithoutDtusHoldsTheHeadingRowOnly)
{
    // With no rows, the page is the top part followed directly by the bottom part.
    EXPECT_EQ(BuildStatusPageText("2026-12-14 09:05:03", {}), served(kTop + kBottom));
}

TEST(StatusPageText, RowsOfOnlineDisconnectedAndLoggedOutDtus)
{
    StatusPageRow online = row("AB010001", true, false);
    online.address = Cp936::fromUnicode(u"北京路1号");
    online.workParams = "9600,8,N,1";
    const StatusPageRow disconnected = row("AB010002", false, false);
    const StatusPageRow loggedOut = row("AB010003", false, true);

    // The online row gets its own colour, and both offline rows share the grey one. Address and
    // parameters are set only on the online row, so they are empty elsewhere. The logged-out row
    // blanks both times even though they are set, while the disconnected row keeps them.
    const QStringList rows = {
        "<tr>",
        R"(<td bgcolor="#66FF88">在线</td>)",
        R"(<td   bgColor="#ffffff">AB010001&nbsp;</td>)",
        R"(<td   bgColor="#ffffff">13800000000&nbsp;</td>)",
        R"(<td   bgColor="#ffffff">北京路1号&nbsp;</td>)",
        R"(<td   bgColor="#ffffff">9600,8,N,1&nbsp;</td>)",
        R"(<td  bgColor="#ffffff">2026-12-14 08:00:01&nbsp;</td>)",
        R"(<td  bgColor="#ffffff">2026-12-14 09:00:02&nbsp;</td>)",
        R"(<td  bgColor="#ffffff">12&nbsp;</td>)",
        R"(<td  bgColor="#ffffff">4000000000&nbsp;</td>)",
        "</tr>",
        "<tr>",
        R"(<td  bgColor="#dddddd">离线</td>)",
        R"(<td   bgColor="#ffffff">AB010002&nbsp;</td>)",
        R"(<td   bgColor="#ffffff">13800000000&nbsp;</td>)",
        R"(<td   bgColor="#ffffff">&nbsp;</td>)",
        R"(<td   bgColor="#ffffff">&nbsp;</td>)",
        R"(<td  bgColor="#ffffff">2026-12-14 08:00:01&nbsp;</td>)",
        R"(<td  bgColor="#ffffff">2026-12-14 09:00:02&nbsp;</td>)",
        R"(<td  bgColor="#ffffff">12&nbsp;</td>)",
        R"(<td  bgColor="#ffffff">4000000000&nbsp;</td>)",
        "</tr>",
        "<tr>",
        R"(<td  bgColor="#dddddd">离线</td>)",
        R"(<td   bgColor="#ffffff">AB010003&nbsp;</td>)",
        R"(<td   bgColor="#ffffff">13800000000&nbsp;</td>)",
        R"(<td   bgColor="#ffffff">&nbsp;</td>)",
        R"(<td   bgColor="#ffffff">&nbsp;</td>)",
        R"(<td  bgColor="#ffffff">&nbsp;</td>)",
        R"(<td  bgColor="#ffffff">&nbsp;</td>)",
        R"(<td  bgColor="#ffffff">12&nbsp;</td>)",
        R"(<td  bgColor="#ffffff">4000000000&nbsp;</td>)",
        "</tr>",
    };
    const QByteArray page = BuildStatusPageText("2026-12-14 09:05:03", {online, disconnected, loggedOut});
    EXPECT_EQ(page, served(kTop + rows + kBottom));
    // Served in code page 936: 在线 is D4 DA CF DF.
    EXPECT_TRUE(page.contains(QByteArray::fromHex("D4DACFDF")));
}

TEST(StatusPageText, EveryTextValueIsEscaped)
{
    // The ID, phone, address and parameters each contain characters that must become &lt;, &gt;,
    // &amp; or &quot; in the page.
    StatusPageRow r = row("<b>&\"1", true, false);
    r.phone = "139<i>0001";
    r.address = Cp936::fromUnicode(u"一号\"楼\" & <院>");
    r.workParams = "a>b";
    const QByteArray page = BuildStatusPageText("t", {r});
    for (const char* cell : {R"(<td   bgColor="#ffffff">&lt;b&gt;&amp;&quot;1&nbsp;</td>)",
                             R"(<td   bgColor="#ffffff">139&lt;i&gt;0001&nbsp;</td>)",
                             R"(<td   bgColor="#ffffff">a&gt;b&nbsp;</td>)"})
        EXPECT_TRUE(page.contains(cell)) << cell;
    EXPECT_TRUE(page.contains(Cp936::fromUnicode(u"一号&quot;楼&quot; &amp; &lt;院&gt;&nbsp;</td>")));
    // No raw markup from the values may reach the page.
    EXPECT_FALSE(page.contains("<i>"));
}

TEST(StatusPageText, FilterIsTheRequestPathUpToItsFirstBlankStarQuestionMarkOrDot)
{
    struct Case {
        const char* source; // the 18 characters after "GET /"
        const char* filter;
    } cases[] = {
        {" HTTP/1.1\r\nHost: 1", ""},
        {"ab01.htm HTTP/1.1\r", "ab01"},
        {"ab*.htm HTTP/1.1\r\n", "ab"},
        {"ab?x=1.htm HTTP/1.", "ab"},
        {"x.y*z HTTP/1.1\r\nHo", "x"},
        {"index.htm HTTP/1.1", "index"},
        {"AB01", "AB01"},
        {"", ""},
    };
    // The filter stops at the first blank, star, question mark or dot; with none present, the
    // whole text is the filter, so "AB01" stays "AB01".
    for (const Case& c : cases)
        EXPECT_EQ(StatusPageFilter(c.source), QByteArray(c.filter)) << c.source;
}

TEST(StatusPageText, DtuIsListedWhenItsIdContainsTheFilterInAnyCase)
{
    // An empty filter lists every DTU. Otherwise the filter must appear anywhere in the ID,
    // ignoring case, so an ID shorter than the filter, such as "AB0", is never listed.
    EXPECT_TRUE(StatusPageLists("AB010001", ""));
    EXPECT_TRUE(StatusPageLists("AB010001", "ab01"));
    EXPECT_TRUE(StatusPageLists("xxAb01yy", "aB01"));
    EXPECT_TRUE(StatusPageLists("AB010001", "0001"));
    EXPECT_FALSE(StatusPageLists("AB020001", "ab01"));
    EXPECT_FALSE(StatusPageLists("AB0", "ab01"));
}
