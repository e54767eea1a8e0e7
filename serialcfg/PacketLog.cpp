/*
 * Binds the frame log's shared head and cut-mark helpers to the displays' HeadBytes limit.
 */
#include "serialcfg/PacketLog.h"

#include "dialogs/framework/FrameLog.h"

namespace PacketLog {

QByteArrayView Head(QByteArrayView packet)
{
    return LogHead(packet, HeadBytes);
}

QString CutMark(qsizetype packetSize)
{
    return LogCutMark(packetSize, HeadBytes);
}

} // namespace PacketLog
