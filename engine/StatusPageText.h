#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>

// The browser status page of the registered DTUs, as pure text: which DTUs
// a request lists, and the bytes of the whole HTTP answer (code page 936).

// What one DTU row shows. Texts are code page 936 bytes as the host gave them.
struct StatusPageRow {
    QByteArray id;
    QByteArray phone;
    QByteArray address;     // AddrText
    QByteArray workParams;  // InfoText
    bool online = false;    // csOnline
    bool loggedOut = false; // csOffline: the time cells stay empty
    QString logonTime;      // date-time texts
    QString lastUpdate;
    uint32_t sendCount = 0;
    uint32_t readCount = 0;
};

// The filter of a request: the source (the characters after "GET /") cut at
// its first blank, then at its first '*', '?' and '.'.
QByteArray StatusPageFilter(QByteArrayView source);

// Whether a DTU is listed: an empty filter lists all, otherwise the ID must
// contain the filter, both upper-cased.
bool StatusPageLists(QByteArrayView id, QByteArrayView filter);

// &, <, > and " as character references, so that a text is shown as text.
QByteArray HtmlEscaped(QByteArrayView text);

// The header block and the page, rows in the given order.
QByteArray BuildStatusPageText(const QString& queryTime, const QList<StatusPageRow>& rows);
