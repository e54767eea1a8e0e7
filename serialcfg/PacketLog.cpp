#include "serialcfg/PacketLog.h"

namespace PacketLog {

QByteArrayView Head(QByteArrayView packet)
{
    return packet.first(qMin(packet.size(), HeadBytes));
}

QString CutMark(qsizetype packetSize)
{
    if (packetSize <= HeadBytes)
        return {};
    return QStringLiteral("...(共%1字节)").arg(packetSize);
}

} // namespace PacketLog
