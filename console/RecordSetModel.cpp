/*
 * Holds one table, or its rows matching a single column value, in memory as rows keyed by SQLite
 * rowid, and writes each change back with a bound statement. load reads the rows and maps the
 * requested column names onto the record's fields. Navigation, insert and refresh go through
 * checkBrowseMode, so a pending edit is posted or dropped first. While the state is Edit or
 * Insert, the current row's pending values live in buffer_, which data and value read instead of
 * rows_. changingRows_ marks changes the model makes to its own rows, so setCurrentRow ignores the
 * view's moves during them.
 */
#include "console/RecordSetModel.h"
#include "console/DM1.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// An identifier as SQL text. Table and column names come from the code and
// from the database's own column list, never from what is typed.
QString quoted(const QString& name)
{
    // Embedded quotes are doubled: a"b becomes "a""b".
    QString text = name;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

template <class Change>
void RecordSetModel::changingRows(Change&& change)
{
    // Nested calls (close inside load inside refresh) leave the flag set until the outermost call
    // returns.
    const bool outer = !changingRows_;
    changingRows_ = true;
    change();
    if (outer)
        changingRows_ = false;
}

RecordSetModel::RecordSetModel(QString connectionName, QString table, QStringList columns, QObject* parent)
    : QAbstractTableModel(parent),
      connection_(std::move(connectionName)),
      table_(std::move(table)),
      wanted_(std::move(columns))
{
}

void RecordSetModel::open()
{
    load(QString(), QVariant(), false);
}

void RecordSetModel::openWhere(const QString& column, const QString& value)
{
    load(column, value, true);
}

void RecordSetModel::close()
{
    changingRows([this] {
        beginResetModel();
        rows_.clear();
        columns_.clear();
        current_ = -1;
        state_ = State::Inactive;
        buffer_ = {};
        modified_ = false;
        endResetModel();
    });
    emit positionChanged();
}

void RecordSetModel::load(const QString& whereColumn, const QVariant& whereValue, bool filtered)
{
    // Closing first means a failed read, such as an unknown column, leaves the model Inactive with
    // no rows.
    close();
    // rowid comes first, so field 0 is the key, and the field loops start at 1 to skip it.
    QString statement = QStringLiteral("select rowid, * from ") + quoted(table_);
    QVariantList values;
    if (filtered) {
        statement += QStringLiteral(" where ") + quoted(whereColumn) + QStringLiteral(" = ?");
        values << whereValue;
    }
    QSqlQuery query = RunBound(connection_, statement, values);
    const QSqlRecord record = query.record();

    // Where each shown column stands in the query's record.
    QList<int> fields;
    QStringList names;
    if (wanted_.isEmpty()) {
        for (int f = 1; f < record.count(); ++f) {
            fields << f;
            names << record.fieldName(f);
        }
    } else {
        for (const QString& name : wanted_) {
            int found = -1;
            // Takes the first field whose name matches case-insensitively; the record's own
            // spelling is then kept as the column name.
            for (int f = 1; f < record.count() && found < 0; ++f)
                if (record.fieldName(f).compare(name, Qt::CaseInsensitive) == 0)
                    found = f;
            if (found < 0)
                throw DatabaseError(QStringLiteral("no column ") + name);
            fields << found;
            names << record.fieldName(found);
        }
    }
    QList<Row> rows;
    while (query.next()) {
        Row row;
        row.key = query.value(0).toLongLong();
        for (int f : fields)
            row.values << query.value(f);
        rows << row;
    }

    changingRows([&] {
        beginResetModel();
        columns_ = names;
        rows_ = rows;
        // The current row is 0, or -1 when no rows were read.
        current_ = rows_.isEmpty() ? -1 : 0;
        state_ = State::Browse;
        filtered_ = filtered;
        whereColumn_ = whereColumn;
        whereValue_ = whereValue;
        endResetModel();
    });
    emit positionChanged();
}

void RecordSetModel::setCurrentRow(int row)
{
    if (changingRows_ || !isActive() || row < 0 || row >= rows_.size() || row == current_)
        return;
    // Dropping an untouched new row shifts the rows behind it.
    if (state_ == State::Insert && !modified_ && row > current_)
        --row;
    // If posting throws, current_ stays where it was.
    checkBrowseMode();
    current_ = row;
    emit positionChanged();
}

QString RecordSetModel::value(int row, const QString& column) const
{
    const int c = columnIndex(column);
    if (c < 0 || row < 0 || row >= rows_.size())
        return QString();
    const Row& r = (row == current_ && (state_ == State::Edit || state_ == State::Insert)) ? buffer_ : rows_[row];
    return r.values[c].toString();
}

void RecordSetModel::insert()
{
    if (!isActive())
        return;
    checkBrowseMode();
    // The new row goes before the current one, or at 0 when the grid is empty; each column starts
    // null.
    const int at = current_ < 0 ? 0 : current_;
    Row row;
    for (int c = 0; c < columns_.size(); ++c)
        row.values << QVariant();
    changingRows([&] {
        beginInsertRows({}, at, at);
        rows_.insert(at, row);
        endInsertRows();
    });
    current_ = at;
    buffer_ = row;
    modified_ = false;
    setState(State::Insert);
}

void RecordSetModel::remove()
{
    if (!isActive() || current_ < 0)
        return;
    // A new row not yet posted is only dropped; nothing is deleted from the table.
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    RunBound(connection_, QStringLiteral("delete from ") + quoted(table_) + QStringLiteral(" where rowid = ?"),
             {rows_[current_].key});
    // Reached only if the delete statement ran, so a refused delete keeps the row.
    dropCurrentRow();
    modified_ = false;
    setState(State::Browse);
}

void RecordSetModel::edit()
{
    if (state_ != State::Browse || current_ < 0)
        return;
    buffer_ = rows_[current_];
    modified_ = false;
    setState(State::Edit);
}

void RecordSetModel::post()
{
    if (state_ == State::Edit) {
        // An unmodified edit writes nothing and only returns to Browse.
        if (modified_) {
            QString statement = QStringLiteral("update ") + quoted(table_) + QStringLiteral(" set ");
            QVariantList values;
            for (int c = 0; c < columns_.size(); ++c) {
                // Every shown column is written, not only the changed ones. For example, columns A
                // and B give: update "t" set "A" = ?, "B" = ? where rowid = ?.
                statement += (c ? QStringLiteral(", ") : QString()) + quoted(columns_[c]) + QStringLiteral(" = ?");
                values << buffer_.values[c];
            }
            statement += QStringLiteral(" where rowid = ?");
            values << buffer_.key;
            RunBound(connection_, statement, values);
            rows_[current_] = buffer_;
        }
    } else if (state_ == State::Insert) {
        QStringList names;
        QStringList marks;
        for (const QString& column : columns_) {
            names << quoted(column);
            marks << QStringLiteral("?");
        }
        const QString statement = QStringLiteral("insert into ") + quoted(table_) + QStringLiteral(" (")
            + names.join(QStringLiteral(", ")) + QStringLiteral(") values (") + marks.join(QStringLiteral(", "))
            + QStringLiteral(")");
        QSqlQuery query = RunBound(connection_, statement, buffer_.values);
        // The inserted row's rowid becomes its key for later updates and deletes.
        buffer_.key = query.lastInsertId().toLongLong();
        rows_[current_] = buffer_;
    } else {
        // Browse or Inactive: there is nothing to write.
        return;
    }
    modified_ = false;
    setState(State::Browse);
    emit dataChanged(index(current_, 0), index(current_, columnCount() - 1));
}

void RecordSetModel::cancel()
{
    if (state_ == State::Edit) {
        modified_ = false;
        setState(State::Browse);
        emit dataChanged(index(current_, 0), index(current_, columnCount() - 1));
    } else if (state_ == State::Insert) {
        dropCurrentRow();
        modified_ = false;
        setState(State::Browse);
    }
}

void RecordSetModel::refresh()
{
    if (!isActive())
        return;
    checkBrowseMode();
    const int position = current_;
    load(whereColumn_, whereValue_, filtered_);
    // load already set row 0 or -1. A later position is clamped to the last row, so position 7
    // with 5 rows read gives 4.
    if (position > 0 && !rows_.isEmpty()) {
        current_ = std::min(position, int(rows_.size()) - 1);
        emit positionChanged();
    }
}

void RecordSetModel::dropCurrentRow()
{
    changingRows([this] {
        beginRemoveRows({}, current_, current_);
        rows_.removeAt(current_);
        endRemoveRows();
    });
    // Stays on the same index, or moves back to the last row; an empty grid gives -1.
    current_ = std::min(current_, int(rows_.size()) - 1);
}

void RecordSetModel::checkBrowseMode()
{
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    // If post throws, the state stays Edit or Insert with what was typed.
    if (modified_)
        post();
    else
        cancel();
}

int RecordSetModel::columnIndex(const QString& name) const
{
    for (int c = 0; c < columns_.size(); ++c)
        if (columns_[c].compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void RecordSetModel::setState(State state)
{
    state_ = state;
    emit positionChanged();
}

int RecordSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int RecordSetModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // A grid with its own columns shows their headers also while closed.
    return int(wanted_.isEmpty() ? columns_.size() : wanted_.size());
}

QVariant RecordSetModel::data(const QModelIndex& index, int role) const
{
    // Checked against columns_ rather than columnCount, so while the model is closed the wanted_
    // headers show but every cell is empty.
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const bool pending = index.row() == current_ && (state_ == State::Edit || state_ == State::Insert);
    const Row& row = pending ? buffer_ : rows_[index.row()];
    return row.values[index.column()].toString();
}

bool RecordSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !isActive() || index.column() >= columns_.size())
        return false;
    try {
        // Moving to the row may post another row's pending edit. A refusal is reported through
        // failed instead of being thrown into the view.
        setCurrentRow(index.row());
    } catch (const DatabaseError& e) {
        emit failed(QString::fromUtf8(e.what()));
        return false;
    }
    // The move was ignored (rows changing, out of range, or inactive), so nothing is edited.
    if (index.row() != current_)
        return false;
    if (state_ == State::Browse)
        edit();
    // Values are stored as strings, whatever type the editor supplied.
    buffer_.values[index.column()] = value.toString();
    modified_ = true;
    emit dataChanged(index, index);
    return true;
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return {};
    const QStringList& names = wanted_.isEmpty() ? columns_ : wanted_;
    return section < names.size() ? names[section] : QVariant();
}

Qt::ItemFlags RecordSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Cells are editable only while the model is open.
    if (isActive() && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}
