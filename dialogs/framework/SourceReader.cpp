#include "dialogs/framework/SourceReader.h"

#include "dialogs/framework/ParamTransport.h"

void IncomingBytes::append(const IncomingBytes& more)
{
    const qsizetype at = bytes.size();
    bytes += more.bytes;
    for (HiddenBytes span : more.hidden) {
        span.at += at;
        if (!hidden.isEmpty() && hidden.last().at + hidden.last().size == span.at)
            hidden.last().size += span.size;
        else
            hidden.append(span);
    }
    inReply = inReply || more.inReply;
}

SourceReader::SourceReader(ParamTransport& transport, IncomingSecrets* source, ReplyLayout layout,
                           SecretParam isSecret)
    : transport_(transport), source_(source), layout_(std::move(layout)), isSecret_(std::move(isSecret))
{
}

bool SourceReader::read(IncomingBytes& piece)
{
    QByteArray bytes;
    if (!transport_.read(bytes) || bytes.isEmpty())
        return false;
    PieceSecrets secrets;
    if (source_)
        secrets = source_->next(bytes, layout_, isSecret_);
    piece = {std::move(bytes), std::move(secrets.hidden), secrets.inReply};
    return true;
}
