/*
 * Builds the eDTU configuration dialog on RemoteConfigDialog with the CfgProtoA protocol and the
 * RemoteCfgE table, and adds three editors to the editor panel: six MAC fields, a masked password
 * confirmation field and the I/O configuration button. PrepareEditor shows the one that fits the
 * chosen row's ParamEditor::special, after the framework has set up its own text and list editors.
 * VisibleEditorText and EmptyVisibleEditor work on the MAC fields whenever those are the editor
 * shown. On a read, the password cells are masked before the records are walked, and each MAC
 * value fills both MAC rows and the six fields.
 */
#include "dialogs/remotecfgE/TfrmRemoteCfgE.h"

#include "dialogs/framework/CfgProtoA.h"
#include "dialogs/framework/KeyFilters.h"
#include "dialogs/iocfg/TForm2.h"
#include "dialogs/remotecfgE/RemoteCfgETable.h"
#include "engine/RemoteDialogs.h"
#include "platform/codec/Hex.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The factory is registered when this file's static objects are constructed and builds a new
// dialog on each call.
const DialogClasses::ConfigRegistration registration(
    ConfigDialogClass::TfrmRemoteCfgE, [](TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel) {
        return std::make_unique<TfrmRemoteCfgE>(shared, channel);
    });

// The grid column that holds a row's name; PrepareEditor compares it with BasicMacRowName.
constexpr int kNameColumn = 1;

} // namespace

ParamDialogSetup TfrmRemoteCfgE::MakeSetup()
{
    ParamDialogSetup setup;
    setup.objectName = QStringLiteral("TfrmRemoteCfgE");
    setup.caption = QStringLiteral("eDTU远程设置");
    setup.rows = RemoteCfgERows();
    setup.protocol = std::make_unique<CfgProtoAProtocol>();
    setup.readSteps = RemoteCfgEReadSteps();
    // The read goes on to the advanced step even when the first one fails.
    setup.stopReadAtFailure = false;
    setup.readDoneLog = ParamDialogSetup::ReadDoneLog::Never;
    setup.showValuePauseMs = 5;
    setup.closingFlag = true;
    setup.clearLogOnPrepare = false;
    setup.readButtonName = QStringLiteral("btRead");
    setup.writeButtonName = QStringLiteral("btWrite");
    // The result panel is wide enough for the longest result text.
    setup.statusPanelWidths = {80, 100, 100, 420};
    // Four texts for the four panels above, in the same order; the count panel starts at "0".
    setup.statusPanelTexts = {QStringLiteral("设备数量"), QStringLiteral("0"), QStringLiteral("操作结果："), QString()};
    return setup;
}

TfrmRemoteCfgE::TfrmRemoteCfgE(TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel)
    : RemoteConfigDialog(MakeSetup(), shared, channel)
{
    // The MAC editor: six two-character hex fields joined by "-" labels, with a sunken line below.
    // It stays hidden until a MAC row is chosen.
    MacPanel = new QWidget(Panel1);
    MacPanel->setObjectName(QStringLiteral("MacPanel"));
    auto* fields = new QHBoxLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 6; ++i) {
        mac[i] = new QLineEdit(QStringLiteral("00"), MacPanel);
        mac[i]->setObjectName(QStringLiteral("mac%1").arg(i + 1));
        mac[i]->setMaxLength(2);
        // Wide enough for two broad characters, "WW", plus 16 pixels of padding.
        mac[i]->setFixedWidth(mac[i]->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 16);
        mac[i]->setAlignment(Qt::AlignCenter);
        InstallCharFilter(mac[i], KeySets::HexUpper);
        // A dash goes before every field but the first, which makes five dashes.
        if (i > 0)
            fields->addWidget(new QLabel(QStringLiteral("-"), MacPanel));
        fields->addWidget(mac[i]);
    }
    fields->addStretch();
    auto* line = new QFrame(MacPanel);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* macLayout = new QVBoxLayout(MacPanel);
    macLayout->setContentsMargins(0, 0, 0, 0);
    macLayout->setSpacing(2);
    macLayout->addLayout(fields);
    macLayout->addWidget(line);
    MacPanel->hide();

    // The confirmation field is masked like the password box and stays hidden until PrepareEditor
    // meets a PasswordEditor row.
    Edit7 = new QLineEdit(Panel1);
    Edit7->setObjectName(QStringLiteral("Edit7"));
    Edit7->setEchoMode(QLineEdit::Password);
    ShowStarsWhenMasked(Edit7);
    Edit7->hide();
    Label8 = new QLabel(QStringLiteral("(密码确认) "), Panel1);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->hide();
    Button8 = new QPushButton(QStringLiteral("I/O配置"), Panel1);
    Button8->setObjectName(QStringLiteral("Button8"));
    // Its place stays while it is hidden (below).
    QSizePolicy keepPlace = Button8->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    Button8->setSizePolicy(keepPlace);
    Button8->hide();
    // Button8Click opens the I/O panel on GEdit; a double click on the grid moves focus into the
    // MAC fields.
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    connect(ListView1, &QTableWidget::cellDoubleClicked, this, [this] { ListView1DblClick(); });

    // Arrange runs last because it places the widgets made above.
    Arrange();
}

void TfrmRemoteCfgE::Arrange()
{
    auto* infoLayout = new QVBoxLayout(InfoGroup);
    infoLayout->addWidget(lbDTUInfo);
    infoLayout->addStretch();
    // A fixed width keeps the editor panel beside it wide when the window is resized.
    InfoGroup->setFixedWidth(190);

    auto* confirm = new QHBoxLayout;
    confirm->addWidget(Edit7, 1);
    confirm->addWidget(Label8);
    auto* panel = new QGridLayout(Panel1);
    panel->setContentsMargins(4, 4, 4, 4);
    // Column 0 holds the name, the editors, the confirmation line and the I/O button. Column 1
    // holds Read and Write beside the editor and confirmation rows.
    panel->addWidget(GLabel, 0, 0);
    // The text, choice and MAC editors share one place; one is shown.
    panel->addWidget(GEdit, 1, 0);
    panel->addWidget(GComboBox, 1, 0);
    panel->addWidget(MacPanel, 1, 0);
    panel->addLayout(confirm, 2, 0);
    panel->addWidget(Button8, 3, 0, Qt::AlignLeft);
    panel->addWidget(ReadButton, 1, 1);
    panel->addWidget(WriteButton, 2, 1);
    panel->setColumnStretch(0, 1);
    // The empty row 4 takes any extra height, so the rows above keep their size.
    panel->setRowStretch(4, 1);
    // The panel keeps one height whichever row is chosen, so that the grid
    // below never shrinks under the row just chosen: the name's line is as
    // high as a Chinese name (its design text) makes it, the editors' place
    // as high as the highest of them, and "I/O配置" keeps its place hidden.
    panel->setRowMinimumHeight(0, GLabel->sizeHint().height());
    panel->setRowMinimumHeight(1, std::max({GEdit->sizeHint().height(), GComboBox->sizeHint().height(),
                                            MacPanel->sizeHint().height()}));
    // The list grows across its column, while Read and Write keep a fixed width.
    GComboBox->setSizePolicy(QSizePolicy::Expanding, GComboBox->sizePolicy().verticalPolicy());
    for (QPushButton* button : {ReadButton, WriteButton})
        button->setSizePolicy(QSizePolicy::Fixed, button->sizePolicy().verticalPolicy());

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(InfoGroup);
    top->addWidget(Panel1, 1);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addLayout(top);
    pageLayout->addWidget(ListView1, 1);
    auto* pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("PageControl1"));
    pages->addTab(page, QStringLiteral("DTU参数设置"));

    auto* logColumn = new QVBoxLayout;
    logColumn->setContentsMargins(0, 0, 0, 0);
    logColumn->setSpacing(0);
    logColumn->addWidget(MaskEdit3);
    logColumn->addWidget(Memo1);
    // A fixed height for the log, so the tab page takes the rest of the window.
    Memo1->setFixedHeight(116);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(pages, 1);
    layout->addLayout(logColumn);
    setCentralWidget(central);

    SetColumnWidths(160, 150, 350);
    resize(713, 650);
}

void TfrmRemoteCfgE::PrepareEditor(int row)
{
    // Rows outside the grid, such as -1 when nothing is chosen, leave the panel as it is.
    if (row < 0 || row >= ListView1->rowCount())
        return;
    // Hidden first so that a row other than a password row never shows the confirmation field.
    Edit7->hide();
    Label8->hide();
    // The basic MAC row edits only the last three bytes.
    const QTableWidgetItem* name = ListView1->item(row, kNameColumn);
    const bool basicMac = name && name->text() == BasicMacRowName();
    // On the basic MAC row fields 1 to 3 are disabled and keep their text; on the ★ row all six
    // fields can be edited.
    for (int i = 0; i < 3; ++i)
        mac[i]->setEnabled(!basicMac);

    // The base class sets up GEdit and GComboBox first; the MAC case below hides them again.
    ParamDialog::PrepareEditor(row);

    const ParamRow* entry = TableRowOf(row);
    const ParamEditor editor = entry ? entry->editor : ParamEditor{};
    switch (editor.kind) {
    case ParamEditor::Box:
        // The confirmation field takes the same maximum length as the password box: 6 for the
        // configuration password and 32 for PPPoE.
        Edit7->setMaxLength(editor.maxLength);
        MacPanel->hide();
        Button8->hide();
        break;
    case ParamEditor::List:
        MacPanel->hide();
        Button8->hide();
        break;
    default:
        return; // separators and headings: the panel is disabled as it is
    }
    switch (editor.special) {
    case PasswordEditor:
        // GEdit starts empty and masked, as for every secret row.
        Edit7->clear();
        Edit7->show();
        Label8->show();
        break;
    case MacEditor:
        // The fields keep the bytes of the last MAC read.
        GEdit->hide();
        GComboBox->hide();
        MacPanel->show();
        break;
    case IoWordEditor:
        Button8->show();
        break;
    default:
        break;
    }
}

QString TfrmRemoteCfgE::VisibleEditorText() const
{
    // The MAC fields count only when both framework editors are hidden and the panel is shown.
    // They then give e.g. "00-1A-2B-3C-4D-5E", and disabled fields still add their text.
    if (!GEdit->isHidden() || !GComboBox->isHidden() || MacPanel->isHidden())
        return ParamDialog::VisibleEditorText();
    QStringList fields;
    for (const QLineEdit* field : mac)
        fields << field->text();
    return fields.join(QLatin1Char('-'));
}

void TfrmRemoteCfgE::EmptyVisibleEditor()
{
    // Uses the same test as VisibleEditorText, so the text that is read and the one that is
    // cleared always come from the same editor.
    if (!GEdit->isHidden() || !GComboBox->isHidden() || MacPanel->isHidden()) {
        ParamDialog::EmptyVisibleEditor();
        return;
    }
    for (QLineEdit* field : mac)
        field->clear();
}

bool TfrmRemoteCfgE::CheckWrite(const ParamRow& row, const QString& text)
{
    // Only password rows are compared with the confirmation. A mismatch clears Edit7 and refuses
    // the write; any other row passes.
    if (row.editor.special != PasswordEditor || text == Edit7->text())
        return true;
    Edit7->clear();
    return false;
}

bool TfrmRemoteCfgE::WalkParamRecords(Operation& op, QByteArrayView reply)
{
    // Every password row gets the mask before the records are walked, whether or not the reply
    // holds its id.
    for (int r = 0; r < ListView1->rowCount(); ++r)
        if (const ParamRow* entry = TableRowOf(r); entry && entry->editor.special == PasswordEditor)
            SetRowValue(r, SecretMask());
    return ParamDialog::WalkParamRecords(op, reply);
}

ParamDialog::Shown TfrmRemoteCfgE::ShowParamValue(Operation& op, int paramId, QByteArrayView value)
{
    // The PPPoE password's cell keeps the mask the walk put there.
    if (paramId == kPppoePasswordId)
        return Shown::Done;
    // Gone and NoRow come back unchanged; only a kMacId value that reached the base is handled
    // further.
    const Shown shown = ParamDialog::ShowParamValue(op, paramId, value);
    if (paramId != kMacId || shown == Shown::Gone || shown == Shown::NoRow)
        return shown;
    // Every MAC row (the basic one and the ★ one) shows the address, and
    // the MAC fields take its bytes.
    const std::optional<QString> text = DecodeMac(value);
    const QString caption = ByteToHex(std::uint8_t(kMacId));
    // Both MAC rows have the caption "30" and both get the text; a value shorter than six bytes
    // empties them.
    for (int r = 0; r < ListView1->rowCount(); ++r)
        if (RowCaption(r) == caption)
            SetRowValue(r, text.value_or(QString()));
    // DecodeMac succeeds only for at least six bytes, so value[0] to value[5] exist here.
    if (text)
        for (int i = 0; i < 6; ++i)
            mac[i]->setText(ByteToHex(std::uint8_t(value[i])));
    return shown;
}

void TfrmRemoteCfgE::Button8Click()
{
    // Made on the first click, parented to the dialog, and reused after that.
    if (!Form2)
        Form2 = new TForm2(this);
    Form2->Edit(GEdit);
}

void TfrmRemoteCfgE::ListView1DblClick()
{
    // The text and choice editors get the focus from the framework.
    if (!Panel1->isEnabled() || !GEdit->isHidden() || !GComboBox->isHidden() || MacPanel->isHidden())
        return;
    // The first enabled field gets the focus: mac[3] on the basic MAC row, where the first three
    // are disabled, and mac[0] on the ★ row.
    for (QLineEdit* field : mac)
        if (field->isEnabled()) {
            field->setFocus();
            return;
        }
}
