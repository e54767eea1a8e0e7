#pragma once
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// An editable query over one table of the console's database, as a data
// grid and its navigator use it: the rows are read when the query opens
// (all rows of the table, or those whose key column equals a value passed
// as a bound parameter), one row is current, and edits go straight to the
// table. Editing a cell puts the current row in edit state; post writes
// it (update by the row's own key; insert for a new row), cancel drops
// it. Moving to another row, inserting and refreshing post first; a row
// inserted and left untouched is dropped instead. A statement the database
// refuses raises DatabaseError and the row stays in its state, with what
// was typed. GUI thread.
class RecordSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    // `table` is the table's name, fixed by the code. `columns` are the
    // columns shown, in order; empty: all columns of the table.
    RecordSetModel(QString connectionName, QString table, QStringList columns = {}, QObject* parent = nullptr);

    // Closes, then reads every row of the table.
    void open();
    // Closes, then reads the rows whose `column` (case-insensitive) equals
    // `value`.
    void openWhere(const QString& column, const QString& value);
    // Drops the rows and any pending edit; the grid shows nothing.
    void close();
    bool isActive() const { return state_ != State::Inactive; }
    State state() const { return state_; }

    // -1 when there are no rows.
    int currentRow() const { return current_; }
    // Posts a pending edit of another row first; raises DatabaseError.
    // Ignored while the model adds or drops rows itself (a view moves its
    // own current cell then, which is nobody's choice).
    void setCurrentRow(int row);
    // A cell of a row by column name (case-insensitive); the pending edit
    // of the current row included.
    QString value(int row, const QString& column) const;

    // The navigator's actions.
    void first() { setCurrentRow(0); }
    void prior() { setCurrentRow(current_ - 1); }
    void next() { setCurrentRow(current_ + 1); }
    void last() { setCurrentRow(int(rows_.size()) - 1); }
    void insert(); // a new empty row before the current one
    void remove(); // deletes the current row from the table
    void edit();   // puts the current row in edit state
    void post();
    void cancel();
    void refresh(); // posts, then reads the rows again, keeping the position

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The current row or the state changed.
    void positionChanged();
    // A statement refused while the grid's own editor wrote a cell.
    void failed(const QString& text);

private:
    struct Row {
        qint64 key = 0; // SQLite rowid; 0 for a row not yet inserted
        QList<QVariant> values;
    };
    void load(const QString& whereColumn, const QVariant& whereValue, bool filtered);
    // Posts a modified edit, drops an untouched one.
    void checkBrowseMode();
    // Removes the current row from the grid (not from the table).
    void dropCurrentRow();
    int columnIndex(const QString& name) const;
    void setState(State state);

    // Runs a change of the rows between the begin and end calls it makes.
    template <class Change>
    void changingRows(Change&& change);

    QString connection_;
    QString table_;
    QStringList wanted_;   // requested columns (empty: all)
    QStringList columns_;  // the columns read
    QList<Row> rows_;
    int current_ = -1;
    State state_ = State::Inactive;
    Row buffer_;           // the current row while editing or inserting
    bool modified_ = false;
    bool changingRows_ = false;
    // How the rows were selected, for refresh.
    bool filtered_ = false;
    QString whereColumn_;
    QVariant whereValue_;
};
