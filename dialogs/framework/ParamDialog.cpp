/*
 * Builds and drives the parameter-dialog window. The constructor takes the setup apart, creates
 * every widget with its object name, and wires the buttons, menu items, timers and the
 * application's focus signal to the handlers. BuildParamTable fills the grid from setup_.rows.
 * Each grid row keeps its index into that list in the caption cell, so TableRowOf and
 * FindRowByTableIndex can move between grid and table even while ★ rows are hidden. The
 * operations' texts go to the result panel of StatusBar1 and to Memo1. A Ctrl+A in Memo1 opens
 * MaskEdit3, where an accepted access word turns the advanced mode on and rebuilds the grid. The
 * window's show, close and focus changes decide when FormActivate runs.
 */
#include "dialogs/framework/ParamDialog.h"

#include "dialogs/framework/AccessWord.h"
#include "dialogs/framework/KeyFilters.h"
#include "dialogs/framework/PanelStatusBar.h"
#include "platform/codec/Hex.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>

namespace {

// The grid's four columns, in the order of the header labels; the caption column also stores the
// table index under Qt::UserRole.
enum Column { ColCaption = 0, ColName = 1, ColValue = 2, ColDescription = 3 };
constexpr int kResultPanel = 3;
constexpr int kMonitorIntervalMs = 100;
constexpr int kEditorPlacementIntervalMs = 100;
constexpr char16_t kCtrlA = 1;
constexpr char16_t kEnter = 13;

// A record's caption by its whole id: two digits for a one-byte id, four
// (which no two-digit caption matches) for a wider one.
QString DefaultCaption(int paramId)
{
    // Only the low 16 bits take part: 0x3A gives its low byte's two digits alone, while 0x0605, a
    // negative id or one above 0xFFFF puts the high byte's digits before the low byte's.
    const QString low = ByteToHex(std::uint8_t(paramId & 0xFF));
    return paramId >= 0 && paramId <= 0xFF ? low : ByteToHex(std::uint8_t((paramId >> 8) & 0xFF)) + low;
}

bool IsTransientOf(QWindow* window, QWindow* owner)
{
    // The walk starts at the window's transient parent, so a window is not its own transient; a
    // null window, or a chain that never reaches owner, gives false.
    for (QWindow* w = window ? window->transientParent() : nullptr; w; w = w->transientParent())
        if (w == owner)
            return true;
    return false;
}

// The ids of the secret rows, ★ rows included.
QSet<int> SecretIdsOf(const QList<ParamRow>& rows)
{
    QSet<int> ids;
    for (const ParamRow& row : rows)
        if (row.secret)
            ids.insert(row.paramId);
    return ids;
}

// The ids a read record may show in a log line: those of the table's rows
// (★ rows included) that no secret row shares.
QSet<int> ClearIdsOf(const QList<ParamRow>& rows, const QSet<int>& secret)
{
    QSet<int> ids;
    for (const ParamRow& row : rows)
        if (!row.caption.isEmpty() && !secret.contains(row.paramId))
            ids.insert(row.paramId);
    return ids;
}

} // namespace

void ShowStarsWhenMasked(QLineEdit* field)
{
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

// The initialisers read setup_ after it is moved in, which relies on the declaration order: setup_
// before protocol_, transport_ and gate_, and secretIds_ before clearIds_. Without a shared gate
// in the setup the dialog gets a gate of its own.
ParamDialog::ParamDialog(ParamDialogSetup setup, QWidget* parent)
    : QMainWindow(parent, Qt::Tool),
      setup_(std::move(setup)),
      protocol_(std::move(setup_.protocol)),
      transport_(std::move(setup_.transport)),
      gate_(setup_.gate ? setup_.gate : RequestGate::create()),
      secretIds_(SecretIdsOf(setup_.rows)),
      clearIds_(ClearIdsOf(setup_.rows, secretIds_))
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
    // The caption column is fixed at 1 pixel wide, so the caption and the table index stay in the
    // grid for lookups while hardly visible.
    ListView1->horizontalHeader()->setSectionResizeMode(ColCaption, QHeaderView::Fixed);
    ListView1->horizontalHeader()->setMinimumSectionSize(1);
    ListView1->setColumnWidth(ColCaption, 1);
    ListView1->horizontalHeader()->setStretchLastSection(true);
    ListView1->setWordWrap(false);
    // ListView1Change: a newly focused row gets its editor.
    connect(ListView1, &QTableWidget::currentCellChanged, this, [this](int row) {
        // Clearing the current cell (-1) prepares no editor; when a row is selected, it wins over
        // the new current row.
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
    // The filter asks for allowed_ at each key press, so a later change of allowed_ applies to the
    // keys that follow.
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
    // The read button and N2 both run the read-all of N2Click.
    connect(ReadButton, &QPushButton::clicked, this, [this] { N2Click(); });
    connect(WriteButton, &QPushButton::clicked, this, [this] { WriteClick(); });

    InfoGroup = new QGroupBox(QStringLiteral("DTU信息"), Panel1);
    lbDTUInfo = new QLabel(QStringLiteral("DTUID:"), InfoGroup);
    lbDTUInfo->setObjectName(QStringLiteral("lbDTUInfo"));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Key presses of Memo1 and MaskEdit3 reach eventFilter.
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
    // Timer1 is only configured here; closeEvent stops it.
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

    // Every focus-window change in the application arrives here; FocusWindowChanged tells this
    // window's activations apart from the rest.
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
    // The grid's signals stay blocked for the whole rebuild, so neither removing rows nor moving
    // the current cell calls PrepareEditor; afterwards no row is current and no editor is
    // prepared.
    const QSignalBlocker block(ListView1);
    ListView1->clearSelection();
    ListView1->setRowCount(0);
    for (qsizetype i = 0; i < setup_.rows.size(); ++i) {
        const ParamRow& row = setup_.rows[i];
        // ★ rows are skipped outside the advanced mode, but each kept row keeps its index in
        // setup_.rows: with rows A, ★B, C and the mode off, grid row 1 shows C with table index 2.
        if (row.advanced && !advanced_)
            continue;
        AddParamRow(row.caption, row.name, row.value, row.description, int(i));
        const int added = ListView1->rowCount() - 1;
        // A row's colours apply to all four cells; an invalid colour leaves the cell's default.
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
        // Only the caption cell holds the table index; TableRowOf and FindRowByTableIndex read it
        // back from there.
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
    // A negative grid row, a missing item, or an index outside setup_.rows (a row added with -1,
    // say) gives null.
    return index >= 0 && index < setup_.rows.size() ? &setup_.rows[index] : nullptr;
}

const ParamRow* ParamDialog::TableRowByCaption(const QString& caption) const
{
    // Searches setup_.rows rather than the grid, hiding ★ rows outside the advanced mode as the
    // grid does; with duplicate captions the first row wins.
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
    // Selection is of single whole rows, so any selected item gives the row.
    return selected.isEmpty() ? -1 : selected.first()->row();
}

QString ParamDialog::CaptionOf(int paramId) const
{
    // The setup's captionOf, when set, replaces the default caption.
    return setup_.captionOf ? setup_.captionOf(paramId) : DefaultCaption(paramId);
}


QString ParamDialog::WrittenValueText(const ParamRow& row, const QString& text) const
{
    return row.secret ? SecretMask() : text;
}


void ParamDialog::ClearRunningText()
{
    const QString shown = ResultText();
    // Only a running text is cleared, so a final result the operation already showed stays.
    if (shown == ResultTexts::Writing() || shown == ResultTexts::Reading())
        SetResultText(QString());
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
    // Returning true swallows the key; every other event goes to the base filter.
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
    // Ctrl+A counts both as the key with Control and as the control character 1 it types. It is
    // consumed, so Memo1 does not select all and the access-word field opens instead.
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
    // A matching word turns the advanced mode on (nothing here turns it off), rebuilds the grid
    // with the ★ rows and hides the field. A wrong word leaves the field shown. Either way the
    // field is emptied and the Enter consumed.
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
    // The monitor flag and Timer1 stop together, so the hidden window reads nothing from the
    // transport.
    monitorOn_ = false;
    Timer1->stop();
    event->accept();
}

void ParamDialog::showEvent(QShowEvent* event)
{
    // A new show clears the closing flag and arms one activation for the next time this window
    // gets the focus.
    closing_ = false;
    activationOnFocus_ = true;
    // Only the first show centres the window on the primary screen's available area; later shows
    // keep its position.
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
    // Read before the update below: whether the focus came here from another form.
    const bool fromForm = focusWasOnForm_;
    // A message box, an input box or a panel of this dialog coming and going
    // is no activation; neither is the application losing and regaining the
    // focus. The dialog is activated when it is first shown and when the
    // focus comes from another form of the application.
    focusWasOnForm_ = now && now != mine && now->modality() == Qt::NonModal && !IsTransientOf(now, mine);
    // Focus moving elsewhere only records where it went.
    if (!now || now != mine)
        return;
    // When focus goes from the main form to this dialog, fromForm is true and FormActivate runs.
    // When a modal message box of this dialog closes, or the application regains focus after it
    // was null, fromForm is false and nothing runs.
    if (fromForm || activationOnFocus_) {
        activationOnFocus_ = false;
        FormActivate();
    }
}

