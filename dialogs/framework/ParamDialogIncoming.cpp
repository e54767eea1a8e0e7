// What a parameter dialog sends and what its device sends back, as the
// frame log shows them: requests with their secret values hidden, and every
// piece the device sent through its source's masking, whichever path reads
// it (a wait, a late reply found before a request, the reply monitor).
#include "dialogs/framework/ParamDialog.h"

#include "dialogs/framework/FrameLog.h"

#include <QTimer>

SecretParam ParamDialog::SecretParams() const
{
    return [ids = secretIds_](int paramId) { return ids.contains(paramId); };
}

QString ParamDialog::RequestLogText(QByteArrayView request) const
{
    return RequestLogLine(request, protocol_->secretBytesOfRequest(request, SecretParams()));
}

QString ParamDialog::IncomingLogText(const IncomingBytes& piece, bool late) const
{
    // The whole piece passed the masking (what follows may continue it);
    // the line shows its head.
    const QByteArrayView head = LogHead(piece.bytes, setup_.replyLogBytes);
    const QString cut = LogCutMark(piece.bytes.size(), setup_.replyLogBytes);
    return ReplyLogLine(head, piece.hidden) + cut + (late ? LateReplyMark() : QString());
}

SourceReader ParamDialog::Reader()
{
    return SourceReader(*transport_, &Source(), protocol_->replyLayout(), SecretParams());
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
