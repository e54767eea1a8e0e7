/*
 * Reads transport bytes as uncut pieces and drops empty reads; append keeps a joined reply marked
 * cut when any of its pieces was cut.
 */
#include "dialogs/framework/SourceReader.h"

#include "dialogs/framework/ParamTransport.h"

void IncomingBytes::append(const IncomingBytes& more)
{
    bytes += more.bytes;
    cut = cut || more.cut;
}

bool SourceReader::read(IncomingBytes& piece)
{
    QByteArray bytes;
    if (!transport_.read(bytes) || bytes.isEmpty())
        return false;
    piece = {std::move(bytes), false};
    return true;
}
