// The operations of a parameter dialog: read-all, write, reset and factory
// defaults. Each runs inside its Operation, which owns the waits and says
// when the operation is over for the dialog.
#include "dialogs/framework/ParamOperation.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

namespace {
enum Column { ColCaption = 0 };
}

// Reads each step of setup_.readSteps in order, skipping advanced-only steps unless advanced_ is
// set; a reply that is a success is shown row by row before the next step asks.
void ParamDialog::N2Click()
{
    Operation op(*this);
    if (!op.Began())
        return;
    SetResultText(ResultTexts::Reading());
    // The loop walks its own copy of the steps, as each wait runs the message loop.
    const QList<ParamReadStep> steps = setup_.readSteps;
    bool lastFailed = false;
    for (const ParamReadStep& step : steps) {
        if (step.advancedOnly && !advanced_)
            continue;
        // A nullopt means the operation is over (the request was not sent, the dialog is gone or
        // it shows another device), so nothing more is touched.
        const std::optional<IncomingBytes> reply = op.Ask(protocol_->readRequest(step.ids), setup_.readTimeoutMs);
        if (!reply)
            return;
        // A cut reply's records are shown only when it checks Good; in every case the read then
        // reports the cut text and stops.
        if (reply->cut) {
            // The limit ended it: only its whole records are shown, and the
            // read ends here, so its tail is taken as no later step's reply.
            if (protocol_->checkReadReply(reply->bytes) == ParamProtocol::ReadCheck::Good
                && !WalkParamRecords(op, WholeRecordsOf(reply->bytes)))
                return;
            SetResultText(ResultTexts::ReadCut());
            AppendLog(ResultTexts::ReadCut());
            return;
        }
        const QString failure = ReadFailure(step, reply->bytes);
        // lastFailed follows only the latest step that ran: a failed step followed by a good one
        // leaves it false.
        lastFailed = !failure.isEmpty();
        if (lastFailed) {
            SetResultText(failure);
            AppendLog(failure);
            // With stopReadAtFailure the failure text stays as the result; otherwise the next step
            // still runs.
            if (setup_.stopReadAtFailure)
                return;
            continue;
        }
        if (!WalkParamRecords(op, reply->bytes))
            return;
    }
    // When the final step that ran failed, the done text replaces its failure text only if
    // readDoneAfterFailure allows it.
    if (lastFailed && !setup_.readDoneAfterFailure)
        return;
    SetResultText(ResultTexts::ReadDone());
    using Log = ParamDialogSetup::ReadDoneLog;
    if (setup_.readDoneLog == Log::Always || (setup_.readDoneLog == Log::WhenAdvanced && advanced_))
        AppendLog(ResultTexts::ReadDone());
}

// Maps a step's collected reply to the text to report, empty when it checked Good; an empty reply
// means nothing came within the step's timeout.
QString ParamDialog::ReadFailure(const ParamReadStep& step, const QByteArray& reply) const
{
    if (reply.isEmpty())
        return step.noReplyText;
    switch (protocol_->checkReadReply(reply)) {
    case ParamProtocol::ReadCheck::Good: return {};
    case ParamProtocol::ReadCheck::BadCommand: return step.badCommandText;
    case ParamProtocol::ReadCheck::BadHeader: return ResultTexts::ReadBadHeader();
    case ParamProtocol::ReadCheck::BadChecksum: return ResultTexts::ReadBadChecksum();
    }
    // Reached only for a ReadCheck value outside the four cases.
    return {};
}

QByteArrayView ParamDialog::WholeRecordsOf(QByteArrayView reply) const
{
    // Each record's value starts recordHead bytes after the record itself, so the first partial
    // record is dropped with its head: with idWidth 1 the head is 3, and a partial record whose
    // value starts at byte 12 keeps bytes 0 to 8.
    const qsizetype recordHead = 2 + protocol_->replyLayout().idWidth;
    for (const ParamRecord& record : protocol_->records(reply))
        if (!record.whole)
            return reply.first(record.valueAt - recordHead);
    // When every record is whole the reply is kept as it came.
    return reply;
}

// Returns false when the operation ended during a record's pause, and the caller stops at once;
// true lets the read go on with its next step.
bool ParamDialog::WalkParamRecords(Operation& op, QByteArrayView reply)
{
    const QList<ParamRecord> records = protocol_->records(reply);
    const bool shortEndsWalk = protocol_->shortValueEndsWalk();
    for (const ParamRecord& record : records) {
        const Shown shown = ShowParamValue(op, record.paramId, record.value);
        if (op.Over())
            return false;
        // The two-byte generation stops at a value too short for its row but still counts the
        // reply as walked.
        if (shown == Shown::TooShort && shortEndsWalk)
            return true;
    }
    return true;
}

// Blanks the row, pauses once per caption, then fills the row from its decoder; NoRow when the
// caption is not in the grid, Gone when the operation ended during the pause.
ParamDialog::Shown ParamDialog::ShowParamValue(Operation& op, int paramId, QByteArrayView value)
{
    const QString caption = CaptionOf(paramId);
    int row = FindRowByCaption(caption);
    if (row < 0)
        return Shown::NoRow;
    SetRowValue(row, QString());
    // The cell visibly blanks before it is filled (once per row, so that a
    // reply of many records holds the channel no longer); a value of the
    // device the dialog showed before has no place in it afterwards.
    if (!op.PaceRow(caption, setup_.showValuePauseMs))
        return Shown::Gone;
    // Found again after the pause, which ran the message loop and may have let the table be
    // rebuilt.
    row = FindRowByCaption(caption);
    const ParamRow* entry = TableRowOf(row);
    if (!entry)
        return Shown::NoRow;
    // A row without a decoder stays blank and counts as shown.
    if (!entry->codec.decode)
        return Shown::Done;
    const std::optional<QString> text = entry->codec.decode(value);
    // A secret row shows only the mask, and only when a non-empty value decoded.
    if (entry->secret)
        SetRowValue(row, text && !text->isEmpty() ? SecretMask() : QString());
    else
        SetRowValue(row, text.value_or(QString()));
    // A decoder's nullopt is what marks a value too short for its row.
    return text ? Shown::Done : Shown::TooShort;
}

void ParamDialog::WriteClick()
{
    Operation op(*this);
    if (!op.Began())
        return;
    // The editor panel stays disabled through the wait, so its text cannot change while the write
    // is pending; it comes back only if the dialog still exists.
    Panel1->setEnabled(false);
    WriteSelectedParam(op);
    if (op.DialogAlive())
        Panel1->setEnabled(true);
}

void ParamDialog::WriteSelectedParam(Operation& op)
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const QString caption = RowCaption(row);
    const QTableWidgetItem* captionItem = ListView1->item(row, ColCaption);
    // The row's place in the table is kept in the caption cell's Qt::UserRole data; -1 when that
    // cell is missing.
    const int tableIndex = captionItem ? captionItem->data(Qt::UserRole).toInt() : -1;
    // Taken from whichever editor is visible; empty when neither is.
    const QString text = VisibleEditorText();
    const std::optional<int> result = WriteParam(op, caption, text);
    if (!result)
        return;
    if (*result == 0) {
        // Looked up again: the table may have been rebuilt during the wait.
        // By the row's place in the table, as two rows may share a caption.
        const int now = FindRowByTableIndex(tableIndex);
        if (const ParamRow* entry = TableRowOf(now))
            SetRowValue(now, WrittenValueText(*entry, text));
    } else if (*result == -3) {
        EmptyVisibleEditor();
    }
}

// Returns the acknowledgement code; -3 when the row, its encoder, CheckWrite or the encoding rules
// the write out; nullopt when the operation ended, the one case with no result text and no log
// line.
std::optional<int> ParamDialog::WriteParam(Operation& op, const QString& caption, const QString& text)
{
    SetResultText(ResultTexts::Writing());
    int result = -3;
    if (const ParamRow* entry = TableRowByCaption(caption); entry && entry->codec.encode && CheckWrite(*entry, text)) {
        if (const std::optional<QByteArray> value = entry->codec.encode(text)) {
            const std::optional<int> acknowledged = op.Acknowledge(protocol_->writeRequest(entry->paramId, *value));
            if (!acknowledged)
                return std::nullopt;
            result = *acknowledged;
        }
    }
    SetResultText(ResultTexts::Write(result));
    // Logs the result text just set.
    AppendLog(ResultText());
    return result;
}

// Both confirmations go through ConfirmAndSend; only the question, the request builder and the
// result text differ.
void ParamDialog::N1Click()
{
    ConfirmAndSend(QStringLiteral("真的要恢复出厂默认设置吗？"), &ParamProtocol::defaultsRequest, ResultTexts::Defaults);
}

void ParamDialog::N6Click()
{
    ConfirmAndSend(QStringLiteral("真的要复位设备吗？"), &ParamProtocol::resetRequest, ResultTexts::Reset);
}

// The member pointer picks which parameterless request the protocol builds, and resultText turns
// the acknowledgement code into the result panel's text.
void ParamDialog::ConfirmAndSend(const QString& question, QByteArray (ParamProtocol::*request)() const,
                                 QString (*resultText)(int))
{
    Operation op(*this);
    if (!op.Began())
        return;
    const std::optional<bool> confirmed = op.Confirm(question);
    if (!confirmed)
        return;
    // On Cancel nothing is sent, and the result panel's current text is logged as it stands.
    if (*confirmed) {
        const std::optional<int> result = op.Acknowledge((protocol_.get()->*request)());
        if (!result)
            return;
        SetResultText(resultText(*result));
    }
    AppendLog(ResultText());
}
