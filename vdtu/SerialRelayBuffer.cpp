#include "vdtu/SerialRelayBuffer.h"

#include <algorithm>

namespace vdtu {

qsizetype SerialRelayBuffer::append(QByteArrayView bytes)
{
    const qsizetype n = std::min(room(), bytes.size());
    if (n > 0)
        bytes_.append(bytes.first(n));
    return std::max<qsizetype>(n, 0);
}

QByteArray SerialRelayBuffer::takeChunk(qsizetype maxChunk)
{
    const qsizetype n = std::min(maxChunk, bytes_.size());
    QByteArray chunk = bytes_.left(n);
    bytes_.remove(0, n);
    return chunk;
}

void SerialRelayBuffer::putBack(QByteArrayView bytes)
{
    // Taken bytes came out of this buffer, so they fit again.
    bytes_.prepend(bytes);
}

} // namespace vdtu
