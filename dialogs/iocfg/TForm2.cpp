/*
 * Shows an I/O configuration word as a sixteen-row grid of combo-box cells and writes the edited
 * word back into a line edit. Edit decodes the editor's digits through EncodeIoWord and
 * UnpackIoWord, and ShowLines fills the three editable columns. On "确定", Lines reads the cell
 * texts back, and PackIoWord plus BytesToHex produce the new digits. Between opening and closing,
 * the grid's cells are the only state, and IoCellDelegate writes each pick into them straight
 * away. The line edit is held through a QPointer, so it may be destroyed while the modal loop
 * runs.
 */
#include "dialogs/iocfg/TForm2.h"

#include "platform/codec/Hex.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The delegate's switch and every cell read rely on this column order.
enum Column { ColLine = 0, ColDirection = 1, ColLevel = 2, ColTrigger = 3 };

// The grid's drop-down cell editors: the direction is picked from its two
// items only; the level and the trigger also take typed text. A pick
// commits the cell at once.
class IoCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Column 0 is made read-only in FormCreate, so only columns 1 to 3 get an editor. Any column
    // other than direction or level gets the trigger list.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("CellEditor"));
        switch (index.column()) {
        case ColDirection: box->addItems(IoDirectionTexts()); break;
        case ColLevel: box->addItems(IoLevelTexts()); break;
        default: box->addItems(IoTriggerTexts()); break;
        }
        // An editable level or trigger box may hold text outside its list. NoInsert keeps such
        // text out of the list itself, and IoHighOf and IoTriggerOf later read it as low or no
        // alarm.
        if (index.column() != ColDirection) {
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
        }
        connect(box, &QComboBox::activated, this, [this, box] {
            // createEditor is const but the delegate's signals are not. commitData must come
            // before closeEditor, because closing may delete the box.
            auto* self = const_cast<IoCellDelegate*>(this);
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
        return box;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        const QString text = index.data().toString();
        // The match is exact and case-sensitive, so a typed near-miss is not taken for a list
        // item.
        const int i = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0)
            box->setCurrentIndex(i);
        // Editable boxes show the cell's text as it is even when it matched no item, so typed text
        // survives reopening the cell.
        if (box->isEditable())
            box->setEditText(text);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // For the editable columns, currentText includes typed text.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }
};

QString CellText(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    // A cell without an item reads as empty, which the Io...Of functions map to input, low and no
    // alarm.
    return item ? item->text() : QString();
}

} // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("I/O配置面板"));

    XStringGrid1 = new QTableWidget(kIoLines, 4, this);
    XStringGrid1->setObjectName(QStringLiteral("XStringGrid1"));
    XStringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("I/O编号"), QStringLiteral("输入输出类型"), QStringLiteral("初始电平"), QStringLiteral("触发报警方式")});
    XStringGrid1->verticalHeader()->hide();
    XStringGrid1->verticalHeader()->setDefaultSectionSize(XStringGrid1->fontMetrics().height() + 10);
    XStringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    XStringGrid1->setColumnWidth(ColLine, 68);
    XStringGrid1->setColumnWidth(ColDirection, 100);
    XStringGrid1->setColumnWidth(ColLevel, 79);
    XStringGrid1->setColumnWidth(ColTrigger, 109);
    XStringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click opens the cell's editor at once.
    XStringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // The delegate is parented to the grid, which keeps it alive for as long as the grid uses it.
    XStringGrid1->setItemDelegate(new IoCellDelegate(XStringGrid1));

    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(XStringGrid1, 1);
    layout->addLayout(buttons);

    // The sum repeats the four column widths set above, so changing one means changing both. The
    // minimum height fits the header, all 16 rows and the frame.
    const int gridWidth = 68 + 100 + 79 + 109 + 2 * XStringGrid1->frameWidth();
    const int gridHeight = XStringGrid1->horizontalHeader()->sizeHint().height()
                           + kIoLines * XStringGrid1->verticalHeader()->defaultSectionSize()
                           + 2 * XStringGrid1->frameWidth();
    XStringGrid1->setMinimumSize(gridWidth, gridHeight);
    // The dialog never gets narrower than 364 pixels, even if the grid and margins need less.
    setFixedWidth(qMax(364, gridWidth + layout->contentsMargins().left() + layout->contentsMargins().right()));

    FormCreate();
}

void TForm2::FormCreate()
{
    for (int n = 0; n < kIoLines; ++n) {
        auto* item = new QTableWidgetItem(QStringLiteral("B%1").arg(n));
        // The labels B0..B15 are not editable, so no delegate editor opens in column 0.
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        XStringGrid1->setItem(n, ColLine, item);
    }
}

int TForm2::Edit(QLineEdit* digits)
{
    target_ = digits;
    // A null editor reads as empty text, which EncodeIoWord turns into one zero byte. Every line
    // then shows as input, low, no alarm.
    ShowLines(UnpackIoWord(EncodeIoWord(digits ? digits->text() : QString())));
    // Clears the current cell, so the dialog opens with no cell current.
    XStringGrid1->setCurrentCell(-1, -1);
    // Returns Ok or Cancel, as passed to done() by the buttons and reject.
    return exec();
}

IoLines TForm2::Lines() const
{
    IoLines lines;
    for (int n = 0; n < kIoLines; ++n) {
        lines[n].output = IoOutputOf(CellText(XStringGrid1, n, ColDirection));
        lines[n].high = IoHighOf(CellText(XStringGrid1, n, ColLevel));
        lines[n].trigger = IoTriggerOf(CellText(XStringGrid1, n, ColTrigger));
    }
    return lines;
}

void TForm2::ShowLines(const IoLines& lines)
{
    for (int n = 0; n < kIoLines; ++n) {
        // setItem replaces each editable item, and the grid deletes the old one.
        XStringGrid1->setItem(n, ColDirection, new QTableWidgetItem(IoDirectionText(lines[n].output)));
        XStringGrid1->setItem(n, ColLevel, new QTableWidgetItem(IoLevelText(lines[n].high)));
        XStringGrid1->setItem(n, ColTrigger, new QTableWidgetItem(IoTriggerText(lines[n].trigger)));
    }
}

void TForm2::Button1Click()
{
    // An editor still open holds a value the grid has not taken yet.
    if (QWidget* open = XStringGrid1->indexWidget(XStringGrid1->currentIndex())) {
        emit XStringGrid1->itemDelegate()->commitData(open);
        emit XStringGrid1->itemDelegate()->closeEditor(open);
    }
    // target_ is null if no editor was given or it was destroyed during exec. Nothing is written
    // then, but the result is still Ok.
    if (target_)
        target_->setText(BytesToHex(PackIoWord(Lines())));
    done(Ok);
}

void TForm2::Button2Click()
{
    done(Cancel);
}

// QDialog's own reject would end exec with 0, which is neither Ok nor Cancel.
void TForm2::reject()
{
    // Closing the window or Esc is "取消".
    done(Cancel);
}
