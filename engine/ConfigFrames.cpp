/*
 * Frames a command word and its value; ccReset alone gives the bytes E0 06.
 */
#include "engine/ConfigFrames.h"

#include "engine/protocol/ByteFields.h"

QByteArray BuildConfigFrame(quint16 command, QByteArrayView value)
{
    QByteArray frame;
    frame.reserve(2 + value.size());
    AppendU16BE(frame, command);
    frame.append(value);
    return frame;
}
