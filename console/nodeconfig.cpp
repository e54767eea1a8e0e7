/*
 * Builds the node window and keeps its two record sets in step. Query3 holds the whole rtuinfo
 * table. Each time its current row changes, Query4 is reopened on leafinfo restricted to that
 * row's RTUID. followedRow_ remembers which Query3 row Query4 was loaded for, so a move that has
 * already been served is not served twice. makeGrid ties each grid's current cell to its model's
 * current row both ways. It also turns database failures into messages shown after the triggering
 * event returns.
 */
#include "console/nodeconfig.h"
#include "console/DBNavigator.h"
#include "console/DM1.h"
#include "console/Messages.h"
#include "console/RecordSetModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kRtuId = QStringLiteral("RTUID");

// A cell editor that hands over its text at every keystroke: the row is in
// edit state (post and cancel offered) from the first character typed.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // createEditor is const, but connecting and emitting need a non-const receiver, so the
            // delegate casts itself.
            auto* self = const_cast<CellDelegate*>(this);
            // textEdited fires only for typing, not for text set by code. Each keystroke therefore
            // hands the editor's text to the model without waiting for the editor to close.
            connect(line, &QLineEdit::textEdited, self, [self, line] { emit self->commitData(line); });
        }
        return editor;
    }
};

} // namespace

TfrmNodeconfig::TfrmNodeconfig(TDataModule1& dataModule, QWidget* parent)
    : QWidget(parent, Qt::Window),
      dm_(dataModule),
      query3_(new RecordSetModel(dataModule.connectionName(), QStringLiteral("rtuinfo"), {}, this)),
      query4_(new RecordSetModel(dataModule.connectionName(), QStringLiteral("leafinfo"),
                                 {QStringLiteral("RTUID"), QStringLiteral("LeafName"), QStringLiteral("DataType"),
                                  QStringLiteral("RW")},
                                 this))
{
    setObjectName(QStringLiteral("frmNodeconfig"));
    setWindowTitle(QStringLiteral("节点配置窗口"));
    query3_->setObjectName(QStringLiteral("Query3"));
    query4_->setObjectName(QStringLiteral("Query4"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* panelRow = new QHBoxLayout(panel);
    panelRow->setContentsMargins(4, 4, 4, 4);
    auto* button1 = new QPushButton(QStringLiteral("打开数据库"), panel);
    button1->setObjectName(QStringLiteral("Button1"));
    connect(button1, &QPushButton::clicked, this, [this] { RunCommand([this] { Button1Click(); }, this); });
    panelRow->addWidget(button1);
    panelRow->addStretch(1);
    layout->addWidget(panel);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(splitter);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    dbNavigator1_ = new DBNavigator(left);
    dbNavigator1_->setObjectName(QStringLiteral("DBNavigator1"));
    dbNavigator1_->setModel(query3_);
    dbGrid1_ = makeGrid("DBGrid1", query3_);
    leftColumn->addWidget(dbNavigator1_);
    leftColumn->addWidget(dbGrid1_, 1);
    connect(dbGrid1_, &QTableView::clicked, this, [this] { RunCommand([this] { DBGrid1CellClick(); }, this); });
    // Queued: the nodes are read once the move's own event has returned.
    connect(query3_, &RecordSetModel::positionChanged, this, [this] { FollowRegistryRow(); }, Qt::QueuedConnection);
    // Rows read again, inserted or removed: the current row may be another
    // one at the same place.
    const auto rowsMoved = [this] { followedRow_ = -1; };
    connect(query3_, &QAbstractItemModel::modelReset, this, rowsMoved);
    connect(query3_, &QAbstractItemModel::rowsInserted, this, rowsMoved);
    connect(query3_, &QAbstractItemModel::rowsRemoved, this, rowsMoved);

    auto* right = new QWidget(splitter);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    dbGrid2_ = makeGrid("DBGrid2", query4_);
    dbNavigator2_ = new DBNavigator(right);
    dbNavigator2_->setObjectName(QStringLiteral("DBNavigator2"));
    dbNavigator2_->setModel(query4_);
    rightColumn->addWidget(dbGrid2_, 1);
    rightColumn->addWidget(dbNavigator2_);
    // The node grid's columns, widened with the font like the DTU list.
    const qreal scale = std::max<qreal>(1.0, dbGrid2_->fontMetrics().horizontalAdvance(QLatin1Char('0')) / 6.0);
    dbGrid2_->setColumnWidth(0, qRound(80 * scale));
    dbGrid2_->setColumnWidth(1, qRound(100 * scale));
    dbGrid2_->setColumnWidth(2, qRound(100 * scale));

    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);
    resize(1000, 520);
}

TfrmNodeconfig::~TfrmNodeconfig() = default;

QTableView* TfrmNodeconfig::makeGrid(const char* name, RecordSetModel* model)
{
    auto* grid = new QTableView(this);
    grid->setObjectName(QLatin1String(name));
    grid->setModel(model);
    grid->setItemDelegate(new CellDelegate(grid));
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                          | QAbstractItemView::AnyKeyPressed);
    grid->setWordWrap(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The grid's current cell and the query's current row follow each
    // other; a row that cannot be left (its edit refused) keeps the grid on it.
    auto syncing = std::make_shared<bool>(false);
    auto showCurrent = [grid, model, syncing] {
        if (*syncing)
            return;
        *syncing = true;
        // The grid keeps its column when following the row; with no current cell the column is -1
        // and 0 is used.
        const int column = std::max(grid->currentIndex().column(), 0);
        // With no current row the index is invalid, which clears the grid's current cell.
        const QModelIndex at = model->currentRow() >= 0 ? model->index(model->currentRow(), column) : QModelIndex();
        if (grid->currentIndex() != at)
            grid->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        *syncing = false;
    };
    connect(model, &RecordSetModel::positionChanged, grid, showCurrent);
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
            [this, model, syncing, showCurrent](const QModelIndex& now) {
                if (*syncing || !now.isValid())
                    return;
                try {
                    // Moving may be refused, for instance when the row being left cannot be
                    // posted. The DatabaseError becomes a failed signal instead of escaping the
                    // selection model.
                    model->setCurrentRow(now.row());
                } catch (const DatabaseError& e) {
                    emit model->failed(QString::fromUtf8(e.what()));
                }
                // Deferred until the selection change has finished: after a refused move the model
                // still sits on the old row, and the grid is put back there.
                QTimer::singleShot(0, this, showCurrent);
            });
    // Shown once the grid's own event has returned.
    connect(model, &RecordSetModel::failed, this,
            [this](const QString& text) { ShowApplicationError(text, this); }, Qt::QueuedConnection);
    return grid;
}

void TfrmNodeconfig::Button1Click()
{
    // Closing first makes a second click re-read the table rather than act on an open set.
    query3_->close();
    query3_->open();
}

void TfrmNodeconfig::DBGrid1CellClick()
{
    // Recorded before reopening, so the positionChanged that follows a click finds this row
    // already followed.
    followedRow_ = query3_->currentRow();
    const QString id = query3_->value(followedRow_, kRtuId);
    query4_->close();
    query4_->openWhere(kRtuId, id);
}

void TfrmNodeconfig::FollowRegistryRow()
{
    // Example: a click on row 3 runs DBGrid1CellClick directly and sets followedRow_ to 3; the
    // queued positionChanged then arrives and returns here without reading the nodes again.
    if (!query3_->isActive() || query3_->currentRow() < 0 || query3_->currentRow() == followedRow_)
        return;
    RunCommand([this] { DBGrid1CellClick(); }, this);
}
