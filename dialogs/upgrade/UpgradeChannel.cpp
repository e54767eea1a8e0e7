/*
 * Carries one download request and its reply: PollFirstReply waits for the first non-empty piece,
 * ExchangeFrames takes a stored late reply, writes the request and leaves the waiting to the
 * caller's `wait`, and ForeignRepliesSkipped filters an inner reader so that foreign pieces reach
 * neither.
 */
#include "dialogs/upgrade/UpgradeChannel.h"

IncomingBytes PollFirstReply(IncomingReader& reader, const std::function<void(int ms)>& sleep, int timeoutMs,
                             const std::function<bool()>& stop)
{
    using PollFirstReplyTiming::PollMs;
    // Only whole polls count: timeoutMs 25 gives 2 reads 10 ms apart, and a zero or negative
    // timeout reads nothing.
    const int polls = timeoutMs > 0 ? timeoutMs / PollMs : 0;
    for (int i = 0; i < polls; ++i) {
        if (stop && stop())
            return {};
        IncomingBytes piece;
        if (reader.read(piece) && !piece.isEmpty())
            return piece;
        sleep(PollMs);
    }
    return {};
}

QByteArray ExchangeFrames(ParamTransport& transport, IncomingReader& reader, const QByteArray& request,
                          const std::function<IncomingBytes()>& wait, const std::function<void(const QString&)>& log,
                          const std::function<bool()>& gone, const ReplyMask* mask)
{
    IncomingBytes late;
    if (reader.read(late) && !late.isEmpty())
        log(mask ? mask->lateLine(late.bytes) : LateReplyLogLine(late.bytes));
    log(RequestLogLine(request));
    transport.write(request);
    const IncomingBytes reply = wait();
    if (gone())
        return {};
    if (!reply.isEmpty())
        log(mask ? mask->replyLine(reply.bytes) : ReplyLogLine(reply.bytes));
    return reply.bytes;
}

bool ForeignRepliesSkipped::read(IncomingBytes& piece)
{
    IncomingBytes got;
    if (!inner_.read(got))
        return false;
    // A foreign piece reads as false, so a polling caller sleeps and reads again.
    if (!got.isEmpty() && foreign_(got)) {
        skipped_(got);
        return false;
    }
    piece = std::move(got);
    return true;
}
