/*
 * Builds the whole HTTP answer for the status page as code page 936 bytes. PageWriter collects
 * lines, each ended by CRLF: a fixed header block, then an HTML table with one heading row and one
 * row per StatusPageRow, in the order given. The fixed texts are converted from UTF-8, and values
 * are converted or escaped before they reach a cell. StatusPageFilter and StatusPageLists decide,
 * for the caller, which DTUs get a row.
 */
#include "engine/StatusPageText.h"

#include "platform/codec/Cp936.h"

namespace {

const QByteArray kLineEnd = "\r\n";

// Fixed texts of the page, written in source as UTF-8 and served in code
// page 936 like the values.
QByteArray gbk(const char* utf8)
{
    return Cp936::fromUnicode(QString::fromUtf8(utf8));
}

class PageWriter {
public:
    // A line of the page's own text.
    void line(const char* utf8) { raw(gbk(utf8)); }
    // A line already in code page 936.
    void raw(const QByteArray& bytes)
    {
        bytes_.append(bytes);
        bytes_.append(kLineEnd);
    }
    // Call once, when the page is complete; the collected bytes are moved out rather than copied.
    QByteArray take() { return std::move(bytes_); }

private:
    QByteArray bytes_;
};

// The value cells are the opening tag, the value, a non-breaking space and
// the closing tag; the blanks inside the tags are part of the page.
const QByteArray kTextCellOpen = R"(<td   bgColor="#ffffff">)";
const QByteArray kNumberCellOpen = R"(<td  bgColor="#ffffff">)";
const QByteArray kCellClose = "&nbsp;</td>";

QByteArray cell(const QByteArray& open, QByteArrayView value)
{
    QByteArray text = open;
    text.append(value);
    text.append(kCellClose);
    return text;
}

QByteArray timeCell(const StatusPageRow& row, const QString& time)
{
    // A logged-out DTU gets an empty cell here instead of its recorded time.
    return cell(kNumberCellOpen, row.loggedOut ? QByteArray() : Cp936::fromUnicode(time));
}

void writeHeaderBlock(PageWriter& w)
{
    w.line("HTTP/1.1 200 OK");
    w.line("Server: Microsoft-IIS/5.1");
    w.line("X-Powered-By: ASP.NET");
    w.line("Content-Type: text/html");
    w.line("Accept-Ranges: bytes");
    // The empty line ends the header block. No length header is sent, so the body runs until the
    // connection closes.
    w.line("");
}

void writeHeadingRow(PageWriter& w)
{
    w.line("<tr>");
    w.line(R"(<td width="100" height="30" bgColor="#5555ff">状态</td>)");
    w.line(R"(<td width="80" bgColor="#6666ff">设备编号</td>)");
    w.line(R"(<td width="180" bgColor="#7777ff">SIM卡号</td>)");
    w.line(R"(<td width="280" bgColor="#8888ff">安装地址</td>)");
    w.line(R"(<td width="280" bgColor="#9999ff">工作参数</td>)");
    w.line(R"(<td width="350" bgColor="#aaaaff">最新登录时间</td>)");
    w.line(R"(<td width="350" bgColor="#bbbbff">最新通信时间</td>)");
    w.line(R"(<td width="120" bgColor="#ccccff">发包数</td>)");
    w.line(R"(<td width="120" bgColor="#ddddff">收包数</td>)");
    w.line("</tr>");
}

void writeRow(PageWriter& w, const StatusPageRow& row)
{
    w.line("<tr>");
    if (row.online)
        w.line(R"(<td bgcolor="#66FF88">在线</td>)");
    else
        w.line(R"(<td  bgColor="#dddddd">离线</td>)");
    // Only these four text values are escaped; the time and count cells hold text produced by
    // formatting and conversion.
    w.raw(cell(kTextCellOpen, HtmlEscaped(row.id)));
    w.raw(cell(kTextCellOpen, HtmlEscaped(row.phone)));
    w.raw(cell(kTextCellOpen, HtmlEscaped(row.address)));
    w.raw(cell(kTextCellOpen, HtmlEscaped(row.workParams)));
    w.raw(timeCell(row, row.logonTime));
    w.raw(timeCell(row, row.lastUpdate));
    w.raw(cell(kNumberCellOpen, QByteArray::number(row.sendCount)));
    w.raw(cell(kNumberCellOpen, QByteArray::number(row.readCount)));
    w.line("</tr>");
}

// Gives the length of the text when `c` is absent, so first() over the result keeps the whole
// text.
qsizetype firstOf(QByteArrayView text, char c)
{
    const qsizetype at = text.indexOf(c);
    return at < 0 ? text.size() : at;
}

} // namespace

QByteArray StatusPageFilter(QByteArrayView source)
{
    // The filter runs to the first blank, then is cut at any '*', '?' or '.'. For "0012.htm
    // HTTP/1.1" it becomes "0012.htm", then "0012". For a bare "GET / " request the source begins
    // with a blank, so the filter is empty.
    QByteArrayView filter = source.first(firstOf(source, ' '));
    for (char stop : {'*', '?', '.'})
        filter = filter.first(firstOf(filter, stop));
    return filter.toByteArray();
}

bool StatusPageLists(QByteArrayView id, QByteArrayView filter)
{
    // An empty filter lists every DTU; otherwise the match ignores case, so filter "ab" lists id
    // "00AB12".
    return filter.isEmpty() || id.toByteArray().toUpper().contains(filter.toByteArray().toUpper());
}

QByteArray HtmlEscaped(QByteArrayView text)
{
    // Code page 936 trail bytes are 0x40 and above, so these ASCII bytes
    // never sit inside a double-byte character.
    QByteArray out;
    // Reserves only the unescaped size; each escape adds room as it is appended.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        default: out.append(c);
        }
    }
    return out;
}

QByteArray BuildStatusPageText(const QString& queryTime, const QList<StatusPageRow>& rows)
{
    PageWriter w;
    writeHeaderBlock(w);
    w.line("<html>");
    w.line("");
    w.line("<head>");
    w.line("<title>GPRS设备在线查询页面</title>");
    // The browser reloads the page every 60 seconds, and the declared charset matches the code
    // page of the bytes.
    w.line(R"(<META http-equiv="Refresh" content="60">)");
    w.line(R"(<meta http-equiv="Content-Type" content="text/html; charset=gb2312">)");
    w.line("</head>");
    w.line("<body>");
    w.line("<BASEFONT SIZE=10></BASEFONT>");
    // Goes through raw() because the query time is converted on its own and joined to the
    // converted label.
    w.raw(gbk("GPRS设备信息，查询时间=") + Cp936::fromUnicode(queryTime));
    w.line(R"(<table    border="0"  bordercolor="#ffffff">)");
    w.line("<tr>");
    w.line(R"(<td width="100%"><table    cellSpacing="1" cellPadding="5"  width="100%" bgColor="#aaaaaa" border="0">)");
    writeHeadingRow(w);
    for (const StatusPageRow& row : rows)
        writeRow(w, row);
    w.line("</table></td>");
    w.line("</tr>");
    w.line("</table>");
    w.line("<p>");
    w.line("</p>");
    w.line("</body>");
    w.line("</html>");
    return w.take();
}
