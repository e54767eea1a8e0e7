// What a browser gets on the service port: a DTU's own "HIS_" page, or the
// status page of the registered DTUs.
#include "engine/DataCenter.h"
#include "engine/EngineEvents.h"
#include "engine/StatusPageText.h"
#include "platform/net/TcpServer.h"

#include <algorithm>
#include <limits>

using quori::net::TcpConnection;

namespace {

constexpr qsizetype kRequestPathOffset = 5; // after "GET /"
constexpr qsizetype kFilterSourceLength = 18;
constexpr qsizetype kUserPageIdLength = 8;

QByteArray userPageId(const QByteArray& request)
{
    if (!request.contains(".htm"))
        return QByteArray();
    return request.mid(request.indexOf("HIS_") + 4, kUserPageIdLength);
}

} // namespace

// The connection is closed right after the answer; it keeps what the small
// send buffer cannot take yet and delivers it as the browser reads, before
// the socket really closes, without holding up the loop. What all browsers'
// connections keep together is bounded: beyond the bound an answer is
// refused (the connection closes without one), unless none is kept at all.
void TDataCenter::writeToBrowser(TcpConnection& conn, const QByteArray& answer)
{
    const qsizetype held = browserBytesHeld_->load();
    if (held > 0 && held + answer.size() > BrowserBytesLimit)
        return;
    conn.countKeptIn(browserBytesHeld_);
    conn.sendAll(answer);
}

qsizetype TDataCenter::BrowserBytesHeld() const
{
    return browserBytesHeld_->load();
}

void TDataCenter::HandleBrowserRequest(TcpConnection& conn, const QByteArray& request)
{
    // The caller closes the connection whatever happens here.
    try {
        if (request.contains("HIS_")) {
            const QByteArray id = userPageId(request);
            Events().OnUserClick(id, request);
            // Looked up after the event: its handler may have changed the list.
            if (const TDTUChannel* c = FindDTU(id))
                writeToBrowser(conn, c->ExtrasIfAny() ? c->ExtrasIfAny()->UserPage : QByteArray());
            return;
        }
        const bool blankPath = request.size() > kRequestPathOffset && request.at(kRequestPathOffset) == ' ';
        if (blankPath || request.contains(".htm"))
            writeToBrowser(conn, BuildStatusPage(request.mid(kRequestPathOffset, kFilterSourceLength)));
    } catch (...) {
    }
}

QByteArray TDataCenter::BuildStatusPage(const QByteArray& filterSource)
{
    const QByteArray filter = StatusPageFilter(filterSource);
    QList<StatusPageRow> rows;
    if (DtuList) {
        for (const auto& c : *DtuList) {
            if (!StatusPageLists(c->DTUID, filter))
                continue;
            StatusPageRow row;
            row.id = c->DTUID;
            row.phone = c->PhoneNo().toByteArray();
            row.address = c->AddrText;
            row.workParams = c->InfoText;
            row.online = c->Status == csOnline;
            row.loggedOut = c->Status == csOffline;
            row.logonTime = FormatEngineTime(c->LogonTime);
            row.lastUpdate = FormatEngineTime(c->LastUpdate);
            row.sendCount = c->SendCount;
            row.readCount = c->ReadCount;
            rows.append(row);
        }
    }
    return BuildStatusPageText(FormatEngineTime(Now()), rows);
}
