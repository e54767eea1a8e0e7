#include "dialogs/framework/ParamDialog.h"

#include "dialogs/framework/AccessWord.h"
#include "dialogs/framework/FrameLog.h"
#include "dialogs/framework/KeyFilters.h"
#include "dialogs/framework/PanelStatusBar.h"
#include "dialogs/framework/ParamCodecs.h"
#include "dialogs/framework/ReplyWait.h"
#include "dialogs/framework/WaitClock.h"
#include "platform/codec/Hex.h"
#include "platform/ui/Prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace {

enum Column { ColCaption = 0, ColName = 1, ColValue = 2, ColDescription = 3 };
constexpr int kResultPanel = 3;
constexpr int kMonitorIntervalMs = 100;
constexpr int kEditorPlacementIntervalMs = 100;
constexpr int kWorkModeUserControl = 1;
constexpr char16_t kCtrlA = 1;
constexpr char16_t kEnter = 13;

QString TwoHexDigits(int paramId)
{
    return ByteToHex(std::uint8_t(paramId & 0xFF));
}

bool IsTransientOf(QWindow* window, QWindow* owner)
{
    for (QWindow* w = window ? window->transientParent() : nullptr; w; w = w->transientParent())
        if (w == owner)
            return true;
    return false;
}

} // namespace

void ShowStarsWhenMasked(QLineEdit* field)
{
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

class ParamDialog::Operation {
public:
    Operation(ParamDialog* dialog, RequestGate::Hold hold)
        : dialog_(dialog), alive_(dialog->alive_), hold_(std::move(hold))
    {
        dialog_->transport_->beginOperation();
        // One collection limit for all of the operation's waits.
        if (const int limit = dialog_->setup_.collectLimitMs; limit > 0)
            dialog_->operationCollectUntil_ = WaitClock::current().nowMs() + limit;
    }
    Operation(Operation&& other) noexcept
        : dialog_(std::exchange(other.dialog_, nullptr)),
          alive_(other.alive_),
          target_(other.target_),
          hold_(std::move(other.hold_))
    {
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    Operation& operator=(Operation&&) = delete;
    ~Operation()
    {
        if (!dialog_ || !*alive_)
            return;
        dialog_->operationCollectUntil_.reset();
        dialog_->transport_->endOperation();
        // Ended because the dialog now shows another device: what it was
        // doing is not shown there, nor left looking as if still running.
        if (dialog_->target_ != target_)
            dialog_->ClearRunningText();
    }

private:
    ParamDialog* dialog_;
    std::shared_ptr<bool> alive_;
    quint64 target_ = dialog_ ? dialog_->target_ : 0;
    RequestGate::Hold hold_;
};

ParamDialog::ParamDialog(ParamDialogSetup setup, QWidget* parent)
    : QMainWindow(parent, Qt::Tool),
      setup_(std::move(setup)),
      protocol_(std::move(setup_.protocol)),
      transport_(std::move(setup_.transport)),
      gate_(setup_.gate ? setup_.gate : RequestGate::create())
{
    setObjectName(setup_.objectName);
    setWindowTitle(setup_.caption);

    ListView1 = new QTableWidget(0, 4, this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHorizontalHeaderLabels(
        {QStringLiteral("编号"), QStringLiteral("参数名称"), QStringLiteral("参数值"), QStringLiteral("参数相关说明")});
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setShowGrid(true);
    ListView1->verticalHeader()->hide();
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 8);
    ListView1->horizontalHeader()->setSectionResizeMode(ColCaption, QHeaderView::Fixed);
    ListView1->horizontalHeader()->setMinimumSectionSize(1);
    ListView1->setColumnWidth(ColCaption, 1);
    ListView1->horizontalHeader()->setStretchLastSection(true);
    ListView1->setWordWrap(false);
    // ListView1Change: a newly focused row gets its editor.
    connect(ListView1, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0)
            PrepareEditor(SelectedRow() >= 0 ? SelectedRow() : row);
    });
    connect(ListView1, &QTableWidget::cellDoubleClicked, this, [this] { ListView1DblClick(); });

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    GLabel = new QLabel(QStringLiteral("参数值"), Panel1);
    GLabel->setObjectName(QStringLiteral("GLabel"));
    GEdit = new QLineEdit(Panel1);
    GEdit->setObjectName(QStringLiteral("GEdit"));
    ShowStarsWhenMasked(GEdit);
    InstallCharFilter(GEdit, [this] { return allowed_; }); // GEditKeyPress
    GComboBox = new QComboBox(Panel1);
    GComboBox->setObjectName(QStringLiteral("GComboBox"));
    GComboBox->setEditable(true);
    GComboBox->setInsertPolicy(QComboBox::NoInsert);
    DropAllKeys(GComboBox); // GComboBoxKeyDown, GComboBoxKeyPress
    GComboBox->hide();
    ReadButton = new QPushButton(QStringLiteral("读取"), Panel1);
    ReadButton->setObjectName(setup_.readButtonName);
    WriteButton = new QPushButton(QStringLiteral("设置"), Panel1);
    WriteButton->setObjectName(setup_.writeButtonName);
    connect(ReadButton, &QPushButton::clicked, this, [this] { N2Click(); });
    connect(WriteButton, &QPushButton::clicked, this, [this] { WriteClick(); });

    InfoGroup = new QGroupBox(QStringLiteral("DTU信息"), Panel1);
    lbDTUInfo = new QLabel(QStringLiteral("DTUID:"), InfoGroup);
    lbDTUInfo->setObjectName(QStringLiteral("lbDTUInfo"));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->installEventFilter(this);
    MaskEdit3 = new QLineEdit(this);
    MaskEdit3->setObjectName(QStringLiteral("MaskEdit3"));
    MaskEdit3->setEchoMode(QLineEdit::Password);
    ShowStarsWhenMasked(MaskEdit3);
    MaskEdit3->hide();
    MaskEdit3->installEventFilter(this);

    StatusBar1 = new PanelStatusBar(setup_.statusPanelWidths, setup_.statusPanelTexts, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);

    N1 = menuBar()->addAction(QStringLiteral("恢复出厂默认设置"));
    N1->setObjectName(QStringLiteral("N1"));
    N6 = menuBar()->addAction(QStringLiteral("复位"));
    N6->setObjectName(QStringLiteral("N6"));
    N2 = new QAction(QStringLiteral("配置参数显示"), this);
    N2->setObjectName(QStringLiteral("N2"));
    N2->setVisible(false);
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(N6, &QAction::triggered, this, [this] { N6Click(); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kMonitorIntervalMs);
    connect(Timer1, &QTimer::timeout, this, [this] { MonitorTick(); });

    CheckBox1 = new QCheckBox(QStringLiteral("显示串口数据"), Panel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    CheckBox1->hide();
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(kEditorPlacementIntervalMs);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });

    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) { FocusWindowChanged(w); });

    BuildParamTable();
}

ParamDialog::~ParamDialog()
{
    *alive_ = false;
}

// ------------------------------------------------------------------ table

void ParamDialog::PrepareDialog()
{
    BuildParamTable();
    if (setup_.clearLogOnPrepare)
        Memo1->clear();
}

void ParamDialog::BuildParamTable()
{
    const QSignalBlocker block(ListView1);
    ListView1->clearSelection();
    ListView1->setRowCount(0);
    for (qsizetype i = 0; i < setup_.rows.size(); ++i) {
        const ParamRow& row = setup_.rows[i];
        if (row.advanced && !advanced_)
            continue;
        AddParamRow(row.caption, row.name, row.value, row.description, int(i));
        const int added = ListView1->rowCount() - 1;
        for (int c = 0; c < 4; ++c) {
            if (row.textColor.isValid())
                ListView1->item(added, c)->setForeground(row.textColor);
            if (row.backColor.isValid())
                ListView1->item(added, c)->setBackground(row.backColor);
        }
    }
    ListView1->setCurrentCell(-1, -1);
    // Over the grid an editor belongs to a selected row; none is selected now.
    if (inlineEditors_) {
        GEdit->hide();
        GComboBox->hide();
    }
}

void ParamDialog::AddParamRow(const QString& caption, const QString& name, const QString& value,
                              const QString& description, int tableIndex)
{
    const int r = ListView1->rowCount();
    ListView1->insertRow(r);
    const QString texts[] = {caption, name, value, description};
    for (int c = 0; c < 4; ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        if (c == ColCaption)
            item->setData(Qt::UserRole, tableIndex);
        ListView1->setItem(r, c, item);
    }
}

const ParamRow* ParamDialog::TableRowOf(int gridRow) const
{
    const QTableWidgetItem* item = gridRow >= 0 ? ListView1->item(gridRow, ColCaption) : nullptr;
    if (!item)
        return nullptr;
    const int index = item->data(Qt::UserRole).toInt();
    return index >= 0 && index < setup_.rows.size() ? &setup_.rows[index] : nullptr;
}

const ParamRow* ParamDialog::TableRowByCaption(const QString& caption) const
{
    for (const ParamRow& row : setup_.rows)
        if ((!row.advanced || advanced_) && row.caption == caption)
            return &row;
    return nullptr;
}

int ParamDialog::FindRowByCaption(const QString& caption) const
{
    for (int r = 0; r < ListView1->rowCount(); ++r)
        if (RowCaption(r) == caption)
            return r;
    return -1;
}

int ParamDialog::FindRowByTableIndex(int tableIndex) const
{
    for (int r = 0; r < ListView1->rowCount(); ++r)
        if (const QTableWidgetItem* item = ListView1->item(r, ColCaption);
            item && item->data(Qt::UserRole).toInt() == tableIndex)
            return r;
    return -1;
}

QString ParamDialog::RowCaption(int gridRow) const
{
    const QTableWidgetItem* item = ListView1->item(gridRow, ColCaption);
    return item ? item->text() : QString();
}

void ParamDialog::SetRowValue(int gridRow, const QString& text)
{
    if (QTableWidgetItem* item = ListView1->item(gridRow, ColValue))
        item->setText(text);
}

int ParamDialog::SelectedRow() const
{
    const QList<QTableWidgetItem*> selected = ListView1->selectedItems();
    return selected.isEmpty() ? -1 : selected.first()->row();
}

QString ParamDialog::CaptionOf(int paramId) const
{
    return setup_.captionOf ? setup_.captionOf(paramId) : TwoHexDigits(paramId);
}

// ------------------------------------------------------------ editor panel

void ParamDialog::PrepareEditor(int row)
{
    if (row < 0 || row >= ListView1->rowCount())
        return;
    const ParamRow* entry = TableRowOf(row);
    const bool secret = entry && entry->secret;
    // A secret row's cell holds at most its mask, which is no value to
    // start editing from (written back, it would become the password).
    const QString value = secret || !ListView1->item(row, ColValue) ? QString() : ListView1->item(row, ColValue)->text();
    GEdit->setEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    GLabel->setText(ListView1->item(row, ColName) ? ListView1->item(row, ColName)->text() : QString());
    GComboBox->clear();
    GComboBox->setEditText(value);
    Panel1->setEnabled(true);
    const ParamEditor editor = entry ? entry->editor : ParamEditor{};
    switch (editor.kind) {
    case ParamEditor::None:
        GEdit->setText(value);
        Panel1->setEnabled(false);
        break;
    case ParamEditor::Box:
        ShowEditBox(editor.maxLength, editor.allowed);
        GEdit->setText(value);
        break;
    case ParamEditor::List: {
        GEdit->setText(value);
        ShowEditCombo();
        GComboBox->addItems(editor.items);
        // Adding items must not change the text the row showed.
        GComboBox->setCurrentIndex(GComboBox->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
        GComboBox->setEditText(value);
        break;
    }
    case ParamEditor::Keep:
        GEdit->setText(value);
        break;
    }
    if (inlineEditors_)
        Timer2Timer();
}

void ParamDialog::ShowEditBox(int maxLength, const QString& allowed)
{
    GEdit->setMaxLength(maxLength > 0 ? maxLength : 32767);
    allowed_ = allowed;
    GEdit->show();
    GComboBox->hide();
}

void ParamDialog::ShowEditCombo()
{
    GEdit->hide();
    GComboBox->show();
}

QString ParamDialog::VisibleEditorText() const
{
    if (!GEdit->isHidden())
        return GEdit->text();
    if (!GComboBox->isHidden())
        return GComboBox->currentText();
    return {};
}

void ParamDialog::EmptyVisibleEditor()
{
    if (!GEdit->isHidden())
        GEdit->clear();
    else if (!GComboBox->isHidden())
        GComboBox->setEditText(QString());
}

void ParamDialog::ListView1DblClick()
{
    if (!Panel1->isEnabled())
        return;
    if (!GEdit->isHidden())
        GEdit->setFocus();
    else if (!GComboBox->isHidden())
        GComboBox->setFocus();
}

// ---------------------------------------------------------------- requests

std::optional<ParamDialog::Operation> ParamDialog::BeginOperation()
{
    RequestGate::Hold hold = gate_->tryTake();
    if (!hold)
        return std::nullopt;
    return std::optional<Operation>(std::in_place, this, std::move(hold));
}

bool ParamDialog::Abandoned(const ParamDialog* dialog, const std::shared_ptr<bool>& alive, quint64 target)
{
    return !*alive || dialog->target_ != target;
}

bool ParamDialog::SendRequest(const QByteArray& request)
{
    // Closed while an operation ran (a wait ended by the closing): what the
    // operation still had to ask is not asked.
    if (setup_.closingFlag && closing_)
        return false;
    // A reply still stored came after its own wait gave up; taken as the
    // answer to this request it would report a result that is not.
    QByteArray late;
    if (transport_->read(late) && !late.isEmpty())
        AppendLog(IncomingLogText(late, true));
    AppendLog(RequestLogText(request));
    return transport_->send(request);
}

ParamProtocol::SecretParam ParamDialog::SecretParams() const
{
    return [this](int paramId) { return IsSecretParam(paramId); };
}

bool ParamDialog::IsSecretParam(int paramId) const
{
    const QString caption = CaptionOf(paramId);
    return std::any_of(setup_.rows.begin(), setup_.rows.end(),
                       [&caption](const ParamRow& row) { return row.secret && row.caption == caption; });
}

QString ParamDialog::RequestLogText(QByteArrayView request) const
{
    return RequestLogLine(request, protocol_->secretBytesOfRequest(request, SecretParams()));
}

QString ParamDialog::IncomingLogText(QByteArrayView piece, bool late)
{
    // The whole piece passes the masking (what follows may continue it);
    // the line shows its head.
    const QList<HiddenBytes> hidden = SecretBytesOfIncoming(piece);
    const QByteArrayView head = LogHead(piece, setup_.replyLogBytes);
    const QString cut = LogCutMark(piece.size(), setup_.replyLogBytes);
    return ReplyLogLine(head, hidden) + cut + (late ? LateReplyMark() : QString());
}

QList<HiddenBytes> ParamDialog::SecretBytesOfIncoming(QByteArrayView piece)
{
    return incoming_.next(*protocol_, piece, SecretParams());
}

QString ParamDialog::WrittenValueText(const ParamRow& row, const QString& text) const
{
    return row.secret ? SecretMask() : text;
}

QByteArray ParamDialog::WaitReply(int timeoutMs)
{
    const std::shared_ptr<bool> alive = alive_;
    const quint64 target = target_;
    Timer1->stop();
    ++ownWaits_;
    ReplyWaitGuards guards;
    if (setup_.closingFlag)
        guards.closing = [this] { return closing_; };
    guards.gone = [alive] { return !*alive; };
    if (setup_.collectLimitMs > 0)
        guards.collectUntilMs =
            operationCollectUntil_.value_or(WaitClock::current().nowMs() + setup_.collectLimitMs);
    const QByteArray reply = CollectReply(*transport_, WaitClock::current(), timeoutMs, guards);
    if (!*alive)
        return {};
    --ownWaits_;
    if (monitorOn_)
        Timer1->start();
    // A reply for the device the dialog showed before is not logged here.
    if (!reply.isEmpty() && target_ == target)
        AppendLog(IncomingLogText(reply));
    return reply;
}

int ParamDialog::WaitAck()
{
    const std::shared_ptr<bool> alive = alive_;
    const QByteArray reply = WaitReply(setup_.ackTimeoutMs);
    if (!*alive)
        return -2;
    return protocol_->evaluateAck(reply);
}

int ParamDialog::SendAndAck(const QByteArray& request)
{
    if (!SendRequest(request))
        return NotSent;
    return WaitAck();
}

int ParamDialog::SetParam(int paramId, const QByteArray& value)
{
    return SendAndAck(protocol_->writeRequest(paramId, value));
}

int ParamDialog::SetParamText(int paramId, const QString& text)
{
    const std::optional<QByteArray> value = EncodeCp936Text(text);
    return value ? SetParam(paramId, *value) : -3;
}

int ParamDialog::ResetDevice()
{
    return SendAndAck(protocol_->resetRequest());
}

int ParamDialog::RestoreDefaults()
{
    return SendAndAck(protocol_->defaultsRequest());
}

QByteArray ParamDialog::RequestParams(const QByteArray& ids)
{
    return RequestReply(ids).value_or(QByteArray());
}

std::optional<QByteArray> ParamDialog::RequestReply(const QByteArray& ids)
{
    if (!SendRequest(protocol_->readRequest(ids)))
        return std::nullopt;
    return WaitReply(setup_.readTimeoutMs);
}

void ParamDialog::ClearRunningText()
{
    const QString shown = ResultText();
    if (shown == ResultTexts::Writing() || shown == ResultTexts::Reading())
        SetResultText(QString());
}

// ------------------------------------------------------------------- flows

int ParamDialog::WriteParam(const QString& caption, const QString& text)
{
    const std::shared_ptr<bool> alive = alive_;
    const quint64 target = target_;
    SetResultText(ResultTexts::Writing());
    int result = -3;
    if (const ParamRow* entry = TableRowByCaption(caption); entry && entry->codec.encode && CheckWrite(*entry, text)) {
        const int paramId = entry->paramId;
        if (const std::optional<QByteArray> value = entry->codec.encode(text))
            result = SetParam(paramId, *value);
    }
    if (Abandoned(this, alive, target))
        return result;
    if (result == NotSent) {
        ClearRunningText();
        return result;
    }
    SetResultText(ResultTexts::Write(result));
    AppendLog(ResultText());
    return result;
}

void ParamDialog::WriteSelectedParam()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const QString caption = RowCaption(row);
    const QTableWidgetItem* captionItem = ListView1->item(row, ColCaption);
    const int tableIndex = captionItem ? captionItem->data(Qt::UserRole).toInt() : -1;
    const QString text = VisibleEditorText();
    const std::shared_ptr<bool> alive = alive_;
    const quint64 target = target_;
    const int result = WriteParam(caption, text);
    if (Abandoned(this, alive, target))
        return;
    if (result == 0) {
        // Looked up again: the table may have been rebuilt during the wait.
        // By the row's place in the table, as two rows may share a caption.
        const int now = FindRowByTableIndex(tableIndex);
        if (const ParamRow* entry = TableRowOf(now))
            SetRowValue(now, WrittenValueText(*entry, text));
    } else if (result == -3) {
        EmptyVisibleEditor();
    }
}

ParamDialog::Shown ParamDialog::ShowParamValue(int paramId, QByteArrayView value)
{
    const QString caption = CaptionOf(paramId);
    int row = FindRowByCaption(caption);
    if (row < 0)
        return Shown::NoRow;
    SetRowValue(row, QString());
    const std::shared_ptr<bool> alive = alive_;
    const quint64 target = target_;
    // The cell visibly blanks before it is filled.
    WaitClock::current().sleepThenPump(setup_.showValuePauseMs);
    // A value of the device the dialog showed before has no place in it now.
    if (Abandoned(this, alive, target))
        return Shown::Gone;
    row = FindRowByCaption(caption);
    const ParamRow* entry = TableRowOf(row);
    if (!entry)
        return Shown::NoRow;
    if (!entry->codec.decode)
        return Shown::Done;
    const std::optional<QString> text = entry->codec.decode(value);
    if (entry->secret)
        SetRowValue(row, text && !text->isEmpty() ? SecretMask() : QString());
    else
        SetRowValue(row, text.value_or(QString()));
    return text ? Shown::Done : Shown::TooShort;
}

void ParamDialog::WalkParamRecords(QByteArrayView reply)
{
    const QList<ParamRecord> records = protocol_->records(reply);
    const bool shortEndsWalk = protocol_->shortValueEndsWalk();
    const std::shared_ptr<bool> alive = alive_;
    const quint64 target = target_;
    for (const ParamRecord& record : records) {
        const Shown shown = ShowParamValue(record.paramId, record.value);
        if (Abandoned(this, alive, target))
            return;
        if (shown == Shown::TooShort && shortEndsWalk)
            return;
    }
}

// ---------------------------------------------------------------- handlers

void ParamDialog::N2Click()
{
    std::optional<Operation> op = BeginOperation();
    if (!op)
        return;
    const std::shared_ptr<bool> alive = alive_;
    const quint64 target = target_;
    SetResultText(ResultTexts::Reading());
    const QList<ParamReadStep> steps = setup_.readSteps;
    bool lastFailed = false;
    for (const ParamReadStep& step : steps) {
        if (step.advancedOnly && !advanced_)
            continue;
        const std::optional<QByteArray> sent = RequestReply(step.ids);
        if (Abandoned(this, alive, target))
            return;
        if (!sent) {
            ClearRunningText();
            return;
        }
        const QByteArray& reply = *sent;
        QString failure;
        if (reply.isEmpty()) {
            failure = step.noReplyText;
        } else {
            switch (protocol_->checkReadReply(reply)) {
            case ParamProtocol::ReadCheck::Good: break;
            case ParamProtocol::ReadCheck::BadCommand: failure = step.badCommandText; break;
            case ParamProtocol::ReadCheck::BadHeader: failure = ResultTexts::ReadBadHeader(); break;
            case ParamProtocol::ReadCheck::BadChecksum: failure = ResultTexts::ReadBadChecksum(); break;
            }
        }
        lastFailed = !failure.isEmpty();
        if (lastFailed) {
            SetResultText(failure);
            AppendLog(failure);
            if (setup_.stopReadAtFailure)
                return;
            continue;
        }
        WalkParamRecords(reply);
        if (Abandoned(this, alive, target))
            return;
    }
    if (lastFailed && !setup_.readDoneAfterFailure)
        return;
    SetResultText(ResultTexts::ReadDone());
    using Log = ParamDialogSetup::ReadDoneLog;
    if (setup_.readDoneLog == Log::Always || (setup_.readDoneLog == Log::WhenAdvanced && advanced_))
        AppendLog(ResultTexts::ReadDone());
}

void ParamDialog::WriteClick()
{
    std::optional<Operation> op = BeginOperation();
    if (!op)
        return;
    const std::shared_ptr<bool> alive = alive_;
    if (SwitchWorkModeNop(kWorkModeUserControl) < 0)
        return;
    Panel1->setEnabled(false);
    WriteSelectedParam();
    if (*alive)
        Panel1->setEnabled(true);
}

void ParamDialog::N1Click()
{
    ConfirmAndSend(QStringLiteral("真的要恢复出厂默认设置吗？"), &ParamDialog::RestoreDefaults, ResultTexts::Defaults);
}

void ParamDialog::N6Click()
{
    ConfirmAndSend(QStringLiteral("真的要复位设备吗？"), &ParamDialog::ResetDevice, ResultTexts::Reset);
}

void ParamDialog::ConfirmAndSend(const QString& question, int (ParamDialog::*request)(), QString (*resultText)(int))
{
    std::optional<Operation> op = BeginOperation();
    if (!op)
        return;
    const std::shared_ptr<bool> alive = alive_;
    const quint64 target = target_;
    const bool confirmed = Prompts::current().confirmOkCancel(QStringLiteral("提示"), question, this);
    if (Abandoned(this, alive, target))
        return;
    if (confirmed) {
        const int result = (this->*request)();
        if (Abandoned(this, alive, target) || result == NotSent)
            return;
        SetResultText(resultText(result));
    }
    AppendLog(ResultText());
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
    QByteArray bytes;
    if (transport_->read(bytes) && !bytes.isEmpty())
        AppendLog(IncomingLogText(bytes));
}

// ----------------------------------------------------- result panel and log

QString ParamDialog::ResultText() const
{
    return StatusBar1->panelText(kResultPanel);
}

void ParamDialog::SetResultText(const QString& text)
{
    StatusBar1->setPanelText(kResultPanel, text);
}

void ParamDialog::AppendLog(const QString& line)
{
    Memo1->appendPlainText(line);
}

// ------------------------------------------------------------ advanced mode

bool ParamDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == Memo1)
            return Memo1KeyPress(key);
        if (watched == MaskEdit3)
            return MaskEdit3KeyPress(key);
    }
    return QMainWindow::eventFilter(watched, event);
}

bool ParamDialog::Memo1KeyPress(QKeyEvent* event)
{
    const bool ctrlA = (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier))
                       || event->text() == QString(QChar(kCtrlA));
    if (!ctrlA)
        return false;
    MaskEdit3->show();
    MaskEdit3->raise();
    MaskEdit3->setFocus();
    return true;
}

bool ParamDialog::MaskEdit3KeyPress(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                       || event->text() == QString(QChar(kEnter));
    if (!enter)
        return false;
    if (AccessWordMatches(MaskEdit3->text())) {
        advanced_ = true;
        BuildParamTable();
        MaskEdit3->hide();
    }
    MaskEdit3->clear();
    return true;
}

// ------------------------------------------------------- window life cycle

void ParamDialog::closeEvent(QCloseEvent* event)
{
    // Closing only hides: the control keeps the dialog until it ends.
    closing_ = true;
    monitorOn_ = false;
    Timer1->stop();
    event->accept();
}

void ParamDialog::showEvent(QShowEvent* event)
{
    closing_ = false;
    activationOnFocus_ = true;
    if (!centred_) {
        centred_ = true;
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QMainWindow::showEvent(event);
}

void ParamDialog::FocusWindowChanged(QWindow* now)
{
    QWindow* mine = windowHandle();
    const bool fromForm = focusWasOnForm_;
    // A message box, an input box or a panel of this dialog coming and going
    // is no activation; neither is the application losing and regaining the
    // focus. The dialog is activated when it is first shown and when the
    // focus comes from another form of the application.
    focusWasOnForm_ = now && now != mine && now->modality() == Qt::NonModal && !IsTransientOf(now, mine);
    if (!now || now != mine)
        return;
    if (fromForm || activationOnFocus_) {
        activationOnFocus_ = false;
        FormActivate();
    }
}

// ------------------------------------------------------------------ layout

void ParamDialog::SetColumnWidths(int name, int value, int description)
{
    ListView1->setColumnWidth(ColName, name);
    ListView1->setColumnWidth(ColValue, value);
    ListView1->setColumnWidth(ColDescription, description);
}

void ParamDialog::ArrangeStandard(const QString& pageTitle, const QList<QWidget*>& infoExtras, QWidget* bottomExtra)
{
    auto* infoLayout = new QVBoxLayout(InfoGroup);
    infoLayout->addWidget(lbDTUInfo);
    for (QWidget* w : infoExtras)
        infoLayout->addWidget(w);

    auto* editorColumn = new QVBoxLayout;
    editorColumn->addWidget(GLabel);
    editorColumn->addWidget(GEdit);
    editorColumn->addWidget(GComboBox);
    editorColumn->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ReadButton);
    buttons->addWidget(WriteButton);
    buttons->addStretch();
    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->addWidget(InfoGroup);
    panelLayout->addLayout(editorColumn, 1);
    panelLayout->addLayout(buttons);
    GEdit->setMinimumWidth(320);
    GComboBox->setMinimumWidth(320);

    PlacePages(pageTitle, bottomExtra);
}

QTabWidget* ParamDialog::PlacePages(const QString& pageTitle, QWidget* bottomExtra)
{
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(Panel1);
    pageLayout->addWidget(ListView1, 1);
    auto* pages = new QTabWidget;
    pages->setTabPosition(QTabWidget::South);
    pages->addTab(page, pageTitle);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(pages, 1);
    layout->addWidget(BuildLogPanel(bottomExtra));
    setCentralWidget(central);
    return pages;
}

QWidget* ParamDialog::BuildLogPanel(QWidget* extra)
{
    auto* logColumn = new QVBoxLayout;
    logColumn->addWidget(MaskEdit3);
    logColumn->addWidget(Memo1, 1);
    auto* bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addLayout(logColumn, 1);
    if (extra)
        bottomLayout->addWidget(extra);
    bottom->setFixedHeight(150);
    logPanel_ = bottom;
    return bottom;
}

QTabWidget* ParamDialog::ArrangeSheet(const QString& pageTitle, const QList<QWidget*>& panelExtras)
{
    auto* panelLayout = new QHBoxLayout(Panel1);
    for (QWidget* w : panelExtras)
        panelLayout->addWidget(w);
    panelLayout->addStretch(1);
    if (CheckBox1->parentWidget() == Panel1)
        panelLayout->addWidget(CheckBox1);
    CheckBox1->show();
    // The read and write buttons too, unless a caller has put them in one
    // of its panel parts.
    for (QPushButton* button : {ReadButton, WriteButton})
        if (button->parentWidget() == Panel1)
            panelLayout->addWidget(button);
    // The row's name shows in the grid itself.
    GLabel->hide();

    // The editors lie over the grid, hidden until a row is chosen.
    inlineEditors_ = true;
    QFont small = GEdit->font();
    small.setPointSize(8);
    for (QWidget* editor : {static_cast<QWidget*>(GEdit), static_cast<QWidget*>(GComboBox)}) {
        editor->setParent(ListView1->viewport());
        editor->setFont(small);
        editor->setMinimumWidth(0);
        editor->hide();
    }
    Timer2->start();

    return PlacePages(pageTitle, nullptr);
}

void ParamDialog::Timer2Timer()
{
    const int row = SelectedRow();
    if (!inlineEditors_ || row < 0)
        return;
    // Over the value column of the row, wherever the grid has scrolled to.
    const QRect cell(ListView1->columnViewportPosition(ColValue), ListView1->rowViewportPosition(row),
                     ListView1->columnWidth(ColValue), ListView1->rowHeight(row));
    GEdit->setGeometry(cell);
    GComboBox->setGeometry(cell);
}

void ParamDialog::CheckBox1Click()
{
    if (logPanel_)
        logPanel_->setVisible(CheckBox1->isChecked());
}
