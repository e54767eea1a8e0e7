#include "dialogs/upgrade/UpgradeChannel.h"

QByteArray PollFirstReply(ParamTransport& transport, const std::function<void(int ms)>& sleep, int timeoutMs,
                          const std::function<bool()>& stop)
{
    using PollFirstReplyTiming::PollMs;
    const int polls = timeoutMs > 0 ? timeoutMs / PollMs : 0;
    for (int i = 0; i < polls; ++i) {
        if (stop && stop())
            return {};
        QByteArray bytes;
        if (transport.read(bytes) && !bytes.isEmpty())
            return bytes;
        sleep(PollMs);
    }
    return {};
}

QByteArray ExchangeFrames(ParamTransport& transport, const QByteArray& request,
                          const std::function<QByteArray()>& wait, const std::function<void(const QString&)>& log,
                          const std::function<bool()>& gone, const HiddenInReply& hidden)
{
    const auto hiddenIn = [&hidden](QByteArrayView reply) { return hidden ? hidden(reply) : QList<HiddenBytes>(); };
    QByteArray late;
    if (transport.read(late) && !late.isEmpty())
        log(LateReplyLogLine(late, hiddenIn(late)));
    log(RequestLogLine(request));
    transport.write(request);
    const QByteArray reply = wait();
    if (gone())
        return {};
    if (!reply.isEmpty())
        log(ReplyLogLine(reply, hiddenIn(reply)));
    return reply;
}

bool ForeignRepliesSkipped::read(QByteArray& bytes)
{
    QByteArray got;
    if (!inner_.read(got))
        return false;
    if (!got.isEmpty() && foreign_(got)) {
        skipped_(got);
        return false;
    }
    bytes = std::move(got);
    return true;
}
