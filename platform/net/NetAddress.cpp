/*
 * Turns IPv4 socket addresses into dotted text and back: dottedAddress writes the digits itself,
 * and resolveIPv4 tries numeric text before a name lookup.
 */
#include "platform/net/NetAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <cstring>

namespace quori::net {

QString dottedAddress(const sockaddr_in& sa)
{
    // Written by hand: every datagram's sender goes through here, and the
    // library's formatter costs as much as the rest of a small datagram's
    // handling.
    const uint32_t address = ntohl(sa.sin_addr.s_addr);
    char16_t text[INET_ADDRSTRLEN];
    int length = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned octet = (address >> shift) & 0xFF;
        // Digits are written without leading zeros: octet 7 writes "7", 42 writes "42" and 192
        // writes "192". At most 15 characters are written, which fits the buffer.
        if (octet >= 100)
            text[length++] = char16_t('0' + octet / 100);
        if (octet >= 10)
            text[length++] = char16_t('0' + octet / 10 % 10);
        text[length++] = char16_t('0' + octet % 10);
        if (shift > 0)
            text[length++] = u'.';
    }
    return QString(reinterpret_cast<const QChar*>(text), length);
}

std::optional<sockaddr_in> resolveIPv4(const QString& host, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    const QByteArray h = host.trimmed().toLatin1();
    if (h.isEmpty())
        return std::nullopt;
    // Dotted text is taken as is, with no lookup.
    if (inet_pton(AF_INET, h.constData(), &sa.sin_addr) == 1)
        return sa;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(h.constData(), nullptr, &hints, &res) != 0 || !res)
        return std::nullopt;
    // Only the first IPv4 result is used; the port set above stays.
    std::memcpy(&sa.sin_addr, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, sizeof sa.sin_addr);
    freeaddrinfo(res);
    return sa;
}

} // namespace quori::net
