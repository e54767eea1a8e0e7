#include "dialogs/framework/ParamOperation.h"

#include "dialogs/framework/FrameLog.h"
#include "dialogs/framework/WaitClock.h"
#include "platform/ui/Prompts.h"

#include <QTimer>
#include <algorithm>

ParamDialog::Operation::Operation(ParamDialog& dialog)
    : dialog_(dialog), alive_(dialog.alive_), target_(dialog.target_), hold_(dialog.gate_->tryTake())
{
    if (!hold_) {
        // Another operation on the channel waits for its reply.
        dialog_.SetResultText(ResultTexts::Busy());
        return;
    }
    dialog_.transport_->beginOperation();
    // One collection limit for all of the operation's waits.
    if (const int limit = dialog_.setup_.operationCollectLimitMs; limit > 0)
        collectLeft_ = limit;
}

ParamDialog::Operation::~Operation()
{
    if (!hold_ || !*alive_)
        return;
    dialog_.transport_->endOperation();
    // Ended because a request did not go out, or because the dialog now
    // shows another device: nothing will replace the running text there.
    if (notSent_ || dialog_.target_ != target_)
        dialog_.ClearRunningText();
}

bool ParamDialog::Operation::Over() const
{
    return !*alive_ || notSent_ || dialog_.target_ != target_;
}

std::optional<IncomingBytes> ParamDialog::Operation::Ask(const QByteArray& request, int timeoutMs)
{
    if (Over())
        return std::nullopt;
    ParamDialog& d = dialog_;
    if (!d.SendRequest(request)) {
        notSent_ = true;
        return std::nullopt;
    }
    d.Timer1->stop();
    ++d.ownWaits_;
    ReplyWaitGuards guards;
    // Asked only while the dialog exists: `gone` is asked after every sleep.
    if (d.setup_.closingFlag)
        guards.closing = [&d] { return d.closing_; };
    guards.gone = [alive = alive_] { return !*alive; };
    guards.collectLimitMs = d.setup_.collectLimitMs;
    qint64 collected = 0;
    if (collectLeft_) {
        guards.collectLimitMs = int(std::min<qint64>(guards.collectLimitMs, std::max<qint64>(*collectLeft_, 0)));
        guards.collectedMs = &collected;
    }
    SourceReader reader = d.Reader();
    const IncomingBytes reply = CollectReply(reader, WaitClock::current(), timeoutMs, guards);
    if (!*alive_)
        return std::nullopt;
    if (collectLeft_)
        *collectLeft_ -= collected;
    --d.ownWaits_;
    if (d.monitorOn_)
        d.Timer1->start();
    // A reply for the device the dialog showed before is not logged here.
    if (Over())
        return std::nullopt;
    if (!reply.isEmpty())
        d.AppendLog(d.IncomingLogText(reply));
    return reply;
}

std::optional<int> ParamDialog::Operation::Acknowledge(const QByteArray& request)
{
    const std::optional<IncomingBytes> reply = Ask(request, dialog_.setup_.ackTimeoutMs);
    if (!reply)
        return std::nullopt;
    return dialog_.protocol_->evaluateAck(reply->bytes);
}

bool ParamDialog::Operation::Pause(int ms)
{
    if (Over())
        return false;
    WaitClock::current().sleepThenPump(ms);
    return !Over();
}

bool ParamDialog::Operation::PaceRow(const QString& caption, int ms)
{
    if (pacedRows_.contains(caption))
        return !Over();
    pacedRows_.insert(caption);
    return Pause(ms);
}

std::optional<bool> ParamDialog::Operation::Confirm(const QString& question)
{
    if (Over())
        return std::nullopt;
    const bool confirmed = Prompts::current().confirmOkCancel(QStringLiteral("提示"), question, &dialog_);
    if (Over())
        return std::nullopt;
    return confirmed;
}
