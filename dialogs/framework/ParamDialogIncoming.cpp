// What a parameter dialog sends and what its device sends back, as the
// frame log shows them: requests with their secret values hidden, and each
// line of what the device sent masked on its own, whichever path reads it
// (a wait's joined reply, a late reply found before a request, the reply
// monitor).
#include "dialogs/framework/ParamDialog.h"

#include "dialogs/framework/FrameLog.h"

#include <QTimer>

ProtocolSecret ParamDialog::SecretParams() const
{
    return [ids = secretIds_](int paramId) { return ids.contains(paramId); };
}

QString ParamDialog::RequestLogText(QByteArrayView request) const
{
    return RequestLogLine(request, protocol_->secretBytesOfRequest(request, SecretParams()));
}

QString ParamDialog::IncomingLogText(const IncomingBytes& piece, bool late) const
{
    // Walked over the bytes the line shows, and no further.
    const QByteArrayView head = LogHead(piece.bytes, setup_.replyLogBytes);
    const QString cut = LogCutMark(piece.bytes.size(), setup_.replyLogBytes);
    return Mask().replyLine(head) + cut + (late ? LateReplyMark() : QString());
}

ReplyMask ParamDialog::Mask() const
{
    return protocol_->replyMask([ids = clearIds_](int paramId) { return ids.contains(paramId); });
}

SourceReader ParamDialog::Reader()
{
    return SourceReader(*transport_);
}

bool ParamDialog::ReadIncoming(IncomingBytes& piece)
{
    SourceReader reader = Reader();
    return reader.read(piece);
}

bool ParamDialog::SendRequest(const QByteArray& request)
{
    // Closed while an operation ran (a wait ended by the closing): what the
    // operation still had to ask is not asked.
    if (setup_.closingFlag && closing_)
        return false;
    // A reply still stored came after its own wait gave up; taken as the
    // answer to this request it would report a result that is not.
    IncomingBytes late;
    if (ReadIncoming(late))
        AppendLog(IncomingLogText(late, true));
    AppendLog(RequestLogText(request));
    return transport_->send(request);
}

void ParamDialog::FormActivate()
{
    if (setup_.rebuildOnActivate)
        BuildParamTable();
    if (setup_.replyMonitor) {
        monitorOn_ = true;
        // While another dialog waits the monitor only skips its reads;
        // during this dialog's own wait it stays off.
        if (ownWaits_ == 0)
            Timer1->start();
    }
}

void ParamDialog::MonitorTick()
{
    // Never the reply a running wait of any dialog on this transport waits
    // for, and nothing while the window is closed.
    if (!monitorOn_ || gate_->busy() || isHidden())
        return;
    IncomingBytes piece;
    if (ReadIncoming(piece))
        AppendLog(IncomingLogText(piece));
}
