/*
 * Finds out whether the service port is free by binding and listening on it with a throwaway TCP
 * socket, then closing it at once. It reports the first failure as text, and returns empty text
 * when both calls succeed.
 */
#include "console/ServicePortProbe.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

QString ServicePortProblem(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    int error = 0;
    // listen runs only after bind succeeded, so errno belongs to whichever call failed first.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 1) != 0)
        error = errno;
    ::close(fd);
    if (error == 0)
        return {};
    if (error == EADDRINUSE)
        return QStringLiteral("端口%1已被占用").arg(port);
    return QStringLiteral("端口%1:").arg(port) + QString::fromLocal8Bit(std::strerror(error));
}
