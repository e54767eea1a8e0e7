#pragma once
#include <QList>
#include <QStackedWidget>

class DtuListModel;
class QItemSelectionModel;
class QListView;
class QMenu;
class QTableView;

// The DTU list `ListView1`: one model shown as a report (columns, grid
// lines, whole rows selected, several rows at a time, read-only) or, once
// chosen, as small icons. Both views share the model and the selection.
// The report grid carries the name ListView1 (the window driver reads and
// selects its rows), the icon view ListView1Icons, and this holder of both
// ListView1Views. The context menu is set by the window. GUI thread.
class DtuListView : public QStackedWidget {
public:
    explicit DtuListView(QWidget* parent = nullptr);

    DtuListModel& model() const { return *model_; }

    // The selected rows in list order.
    QList<int> selectedRows() const;
    bool isRowSelected(int row) const;
    void selectRow(int row, bool selected = true);
    void clearSelection();

    // "显示图标": the small-icon view (nothing returns to the report).
    void showSmallIcons();
    bool showsSmallIcons() const;

    void setContextMenu(QMenu* menu);

    QTableView* reportView() const { return report_; }
    QListView* iconView() const { return icons_; }

private:
    DtuListModel* model_;
    QTableView* report_;
    QListView* icons_;
    QItemSelectionModel* selection_;
    QMenu* contextMenu_ = nullptr;
};
