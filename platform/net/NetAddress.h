#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

struct sockaddr_in;

namespace quori::net {

// Dotted IPv4 text of a socket address (the form peers are recorded in).
QString dottedAddress(const sockaddr_in& sa);

// Resolves a dotted address or a host name ("LOCALHOST") to an IPv4
// socket address; nullopt when it cannot.
std::optional<sockaddr_in> resolveIPv4(const QString& host, uint16_t port);

} // namespace quori::net
