#include "platform/net/NetAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <cstring>

namespace quori::net {

QString dottedAddress(const sockaddr_in& sa)
{
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sa.sin_addr, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

std::optional<sockaddr_in> resolveIPv4(const QString& host, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    const QByteArray h = host.trimmed().toLatin1();
    if (h.isEmpty())
        return std::nullopt;
    if (inet_pton(AF_INET, h.constData(), &sa.sin_addr) == 1)
        return sa;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(h.constData(), nullptr, &hints, &res) != 0 || !res)
        return std::nullopt;
    std::memcpy(&sa.sin_addr, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, sizeof sa.sin_addr);
    freeaddrinfo(res);
    return sa;
}

} // namespace quori::net
