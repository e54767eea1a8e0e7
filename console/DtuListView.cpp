/*
 * Shows one DtuListModel in two stacked views, a column report and a wrapping small-icon list, and
 * has both share one QItemSelectionModel. Because the selection is shared, rows selected in one
 * view stay selected after showSmallIcons switches to the other. The object names set here are
 * what the window's code looks for. The row selection helpers work on the shared selection and use
 * column 0 as the mark of a selected row. A context menu handed in later through setContextMenu is
 * opened from either view.
 */
#include "console/DtuListView.h"
#include "console/DtuListModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QTableView>

#include <algorithm>

DtuListView::DtuListView(QWidget* parent)
    : QStackedWidget(parent),
      model_(new DtuListModel(this)),
      report_(new QTableView(this)),
      icons_(new QListView(this)),
      selection_(new QItemSelectionModel(model_, this))
{
    setObjectName(QStringLiteral("ListView1Views"));
    report_->setObjectName(QStringLiteral("ListView1"));
    icons_->setObjectName(QStringLiteral("ListView1Icons"));

    report_->setModel(model_);
    report_->setSelectionModel(selection_);
    report_->setSelectionBehavior(QAbstractItemView::SelectRows);
    report_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    report_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    report_->setShowGrid(true);
    report_->setMouseTracking(true); // hot tracking
    report_->setWordWrap(false);
    // Matches the 32 by 16 pixmaps the model paints: state dot and image side by side.
    report_->setIconSize(QSize(32, 16));
    report_->verticalHeader()->hide();
    report_->verticalHeader()->setDefaultSectionSize(20);
    report_->horizontalHeader()->setHighlightSections(false);
    // Without a minimum of 1, the header would widen the width-1 columns to its default minimum.
    report_->horizontalHeader()->setMinimumSectionSize(1);
    report_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The widths were made for a font with 6-pixel digits: wider fonts get
    // wider columns, so that the texts stay whole. Columns of width 0 are
    // hidden; those of width 1 stay a hairline.
    const qreal scale = std::max<qreal>(1.0, report_->fontMetrics().horizontalAdvance(QLatin1Char('0')) / 6.0);
    const QList<int>& widths = DtuListModel::columnWidths();
    for (int c = 0; c < widths.size(); ++c) {
        if (widths[c] == 0)
            report_->setColumnHidden(c, true);
        else
            report_->setColumnWidth(c, widths[c] > 1 ? qRound(widths[c] * scale) : widths[c]);
    }

    icons_->setModel(model_);
    icons_->setSelectionModel(selection_);
    icons_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    icons_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    icons_->setViewMode(QListView::ListMode);
    icons_->setFlow(QListView::LeftToRight);
    icons_->setWrapping(true);
    icons_->setResizeMode(QListView::Adjust);
    icons_->setIconSize(QSize(32, 16));
    // A fixed grid cell makes the wrapped entries line up in equal columns.
    icons_->setGridSize(QSize(130, 22));

    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(report_), static_cast<QAbstractItemView*>(icons_)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            // The member is read when the menu is asked for, so a menu set after construction is
            // used; with none set, the request does nothing.
            if (contextMenu_)
                contextMenu_->popup(view->viewport()->mapToGlobal(at));
        });
    }

    // The report is added first and is made current, so it is what shows until showSmallIcons is
    // called.
    addWidget(report_);
    addWidget(icons_);
    setCurrentWidget(report_);
}

QList<int> DtuListView::selectedRows() const
{
    QList<int> rows;
    // Walks every row in order and tests column 0 only, so the result comes out in list order.
    for (int r = 0; r < model_->rowCount(); ++r)
        if (selection_->isSelected(model_->index(r, 0)))
            rows.append(r);
    return rows;
}

bool DtuListView::isRowSelected(int row) const
{
    return selection_->isSelected(model_->index(row, 0));
}

void DtuListView::selectRow(int row, bool selected)
{
    // Covers every column so that the report highlights the whole row; selectedRows and
    // isRowSelected look only at column 0.
    const QItemSelection range(model_->index(row, 0), model_->index(row, model_->columnCount() - 1));
    selection_->select(range, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void DtuListView::clearSelection()
{
    selection_->clearSelection();
}

void DtuListView::showSmallIcons()
{
    setCurrentWidget(icons_);
}

bool DtuListView::showsSmallIcons() const
{
    return currentWidget() == icons_;
}

void DtuListView::setContextMenu(QMenu* menu)
{
    contextMenu_ = menu;
}
