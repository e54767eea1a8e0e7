/*
 * Owns one named Qt SQLite connection to an existing file named by an ADO-style connection string.
 * open checks the path, opens the file read-write through a URI and probes it with a query. Every
 * statement goes through run, which sets the connection's busy time-out: normally it waits briefly
 * for a lock except during the pause after a locked statement, and once waitForLocksUntil is
 * called it waits up to that deadline. Online values that cannot be written while the database is
 * locked are kept in pendingOnline_ and written later by retryPending. Write-buffer values go in
 * as text or as a BLOB and always come back as bytes.
 */
#include "console/DM1.h"
#include "console/ConnectionString.h"

#include "platform/codec/Cp936.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>
#include <atomic>
#include <chrono>

const QString TDataModule1::InitialConnectionString = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0");

namespace {

QString nextConnectionName()
{
    // The counter gives each instance its own connection name, for example "DataModule1-1" and
    // then "DataModule1-2". Being atomic, two constructions never get the same number.
    static std::atomic<int> counter{0};
    return QStringLiteral("DataModule1-%1").arg(++counter);
}

// A column by name, whatever its case; a NULL reads as empty text.
QString textOf(const QSqlQuery& query, const QString& column)
{
    const int index = query.record().indexOf(column);
    // A missing column throws instead of reading as an empty value.
    if (index < 0)
        throw DatabaseError(QStringLiteral("no column ") + column);
    return query.value(index).toString();
}

// A write value as it is bound: text where the bytes are code page 936
// text (they read back the same), otherwise the bytes as a BLOB.
QVariant storedWriteValue(const QByteArray& bytes)
{
    const QString text = Cp936::toUnicode(bytes);
    // Stored as text only when decoding and re-encoding give back the same bytes and there is no
    // NUL. For example, "ABC" is stored as text. Bytes that change on the round trip, or contain a
    // zero byte, are stored as a BLOB.
    if (!bytes.contains('\0') && Cp936::fromUnicode(text) == bytes)
        return text;
    return bytes;
}

// The inverse of storedWriteValue: a BLOB comes back unchanged, and text is encoded to code page
// 936.
QByteArray writeValueBytes(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::QByteArray)
        return stored.toByteArray();
    return Cp936::fromUnicode(stored.toString());
}

// SQLITE_BUSY and SQLITE_LOCKED, also as the low byte of an extended code.
bool isLocked(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // An extended code is reduced to its primary code, for example 261 & 0xff = 5.
    return ok && ((code & 0xff) == 5 || (code & 0xff) == 6);
}

// Splitting busy from other failures is what lets run and setOnline catch DatabaseBusy on its own.
[[noreturn]] void raise(const QSqlError& error)
{
    if (isLocked(error))
        throw DatabaseBusy(error.text());
    throw DatabaseError(error.text());
}

// The key under which failures_ logs, and later clears, the kept-online message.
const QString kOnlineKept = QStringLiteral("online");

} // namespace

QSqlQuery RunBound(const QString& connection, const QString& statement, const QVariantList& values)
{
    // The false argument keeps Qt from opening the connection here, so a closed connection stays
    // closed.
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    // A statement on a closed connection fails without an error text.
    if (!db.isOpen())
        throw DatabaseError(QStringLiteral("the database is not open"));
    QSqlQuery query(db);
    if (!query.prepare(statement))
        raise(query.lastError());
    // Values are bound by position, in the order of the statement's placeholders.
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec())
        raise(query.lastError());
    return query;
}

TDataModule1::TDataModule1()
    : name_(nextConnectionName()), clock_([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
              std::chrono::steady_clock::now().time_since_epoch()).count();
      })
{
    // Only registers the driver under name_; nothing is opened until open.
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
}

TDataModule1::~TDataModule1()
{
    close();
    // The connection is closed before its name is removed.
    QSqlDatabase::removeDatabase(name_);
}

void TDataModule1::close()
{
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isOpen())
        db.close();
}

bool TDataModule1::isOpen() const
{
    return QSqlDatabase::database(name_, false).isOpen();
}

bool TDataModule1::open()
{
    // An open connection is kept as it is, so a new connection string takes effect only after
    // close.
    if (isOpen())
        return true;
    lastOpenError_.clear();
    const QString path = ConnectionDataSource(connectionString_, QDir::currentPath());
    if (path.isEmpty()) {
        lastOpenError_ = QStringLiteral("the connection string names no data source");
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        lastOpenError_ = QStringLiteral("no database file ") + path;
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    // Read-write on an existing file only: opening never creates a database.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    // Kept equal to what the connection was just given, because setBusyTimeout skips any value
    // equal to busyTimeout_.
    busyTimeout_ = BusyTimeoutMs;
    // Clears any pause left over from an earlier opening.
    quietUntil_ = 0;
    QUrl uri = QUrl::fromLocalFile(path);
    uri.setQuery(QStringLiteral("mode=rw"));
    // Full encoding escapes characters of the path inside the URI, so a space becomes %20.
    db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    if (!db.open()) {
        lastOpenError_ = db.lastError().text();
        return false;
    }
    // SQLite reads the file lazily: a file that is no database fails here.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        lastOpenError_ = probe.lastError().text();
        // The statement is finished before close, so it no longer holds the connection.
        probe.finish();
        db.close();
        return false;
    }
    return true;
}

QList<TDataModule1::RtuRow> TDataModule1::rtuRows(int limit)
{
    QList<RtuRow> rows;
    QSqlQuery query = run(QStringLiteral("select * from rtuinfo"));
    // The limit is tested before next, so a limit of 0 returns nothing without stepping the query.
    while (rows.size() < limit && query.next())
        rows.append({textOf(query, QStringLiteral("RTUID")), textOf(query, QStringLiteral("password"))});
    return rows;
}

QSqlQuery TDataModule1::run(const QString& statement, const QVariantList& values)
{
    if (endBy_ >= 0) {
        // Ending: a lock is waited for up to the deadline, said once.
        setBusyTimeout(0);
        try {
            return RunBound(name_, statement, values);
        } catch (const DatabaseBusy&) {
            const qint64 left = endBy_ - clock_();
            if (left <= 0)
                throw;
            failures_.fail(QStringLiteral("ending"),
                           QStringLiteral("数据库被锁定,程序退出前最多等待%1秒").arg((left + 999) / 1000));
            // Traced: with endBy_ 10000 and a clock of 8500, left is 1500. The message says
            // (1500+999)/1000 = 2 seconds, and the retry waits up to 1500 ms. A second busy result
            // propagates to the caller.
            setBusyTimeout(int(left));
        }
        return RunBound(name_, statement, values);
    }
    // Outside the pause the connection waits BusyTimeoutMs; inside it, the time-out is 0, so a
    // lock fails at once.
    setWaiting(clock_() >= quietUntil_);
    const bool waited = busyTimeout_ > 0;
    try {
        return RunBound(name_, statement, values);
    } catch (const DatabaseBusy&) {
        // A statement of the pause, which did not wait, does not lengthen
        // it: one statement after each pause waits again.
        if (waited) {
            // Traced: a busy result at clock 5000 sets quietUntil_ to 6000, and statements before
            // then do not wait.
            quietUntil_ = clock_() + BusyPauseMs;
            setWaiting(false);
        }
        throw;
    }
}

void TDataModule1::setWaiting(bool wait)
{
    setBusyTimeout(wait ? BusyTimeoutMs : 0);
}

void TDataModule1::setBusyTimeout(int ms)
{
    if (ms == busyTimeout_ || !isOpen())
        return;
    QSqlQuery pragma(QSqlDatabase::database(name_, false));
    if (pragma.exec(QStringLiteral("pragma busy_timeout = %1").arg(ms)))
        busyTimeout_ = ms;
}

void TDataModule1::waitForLocksUntil(qint64 deadlineMs)
{
    endBy_ = deadlineMs;
}

int TDataModule1::busyTimeout() const
{
    if (!isOpen())
        return -1;
    // Reads the value from the connection itself rather than from busyTimeout_.
    QSqlQuery pragma(QSqlDatabase::database(name_, false));
    if (!pragma.exec(QStringLiteral("pragma busy_timeout")) || !pragma.next())
        return -1;
    return pragma.value(0).toInt();
}

void TDataModule1::writeOnline(const QString& id, const QString& value)
{
    QSqlQuery count = run(QStringLiteral("select count(*) from rtuinfo where RTUID = ?"), {id});
    // Zero rows or duplicate rows for the ID write nothing, and markedOnline_ is left unchanged.
    if (!count.next() || count.value(0).toInt() != 1)
        return;
    // The select's read is finished before the update runs on the same connection.
    count.finish();
    run(QStringLiteral("update rtuinfo set online = ? where RTUID = ?"), {value, id});
    // Only "1" marks the ID; any other value unmarks it.
    if (value == QLatin1String("1"))
        markedOnline_.insert(id, true);
    else
        markedOnline_.remove(id);
}

void TDataModule1::setOnline(const QString& id, const QString& value)
{
    // A newer value of the ID replaces one still kept.
    pendingOnline_.remove(id);
    try {
        writeOnline(id, value);
    } catch (const DatabaseBusy& e) {
        pendingOnline_.insert(id, value);
        failures_.fail(kOnlineKept, QStringLiteral("数据库被锁定,DTU在线状态稍后写入: ") + QString::fromUtf8(e.what()));
        return;
    }
    // The message is cleared only once no kept value remains.
    if (pendingOnline_.isEmpty())
        failures_.clear(kOnlineKept);
}

void TDataModule1::clearOnline()
{
    run(QStringLiteral("update rtuinfo set online = '0' where online = '1'"));
    // The kept values and marks are forgotten only after the update succeeds; if it throws, they
    // are left intact.
    pendingOnline_.clear();
    markedOnline_.clear();
    failures_.clear(kOnlineKept);
}

void TDataModule1::retryPending()
{
    while (!pendingOnline_.isEmpty()) {
        // QMap order means IDs are written in key order. A lock stops the loop with the rest still
        // kept.
        const auto first = pendingOnline_.constBegin();
        const QString id = first.key();
        const QString value = first.value();
        try {
            writeOnline(id, value);
        } catch (const DatabaseBusy&) {
            return;
        } catch (const DatabaseError&) {
            // The failing value is dropped before rethrowing, so later calls do not hit it again.
            pendingOnline_.remove(id);
            throw;
        }
        pendingOnline_.remove(id);
    }
    failures_.clear(kOnlineKept);
}

QStringList TDataModule1::addressesOf(const QString& id)
{
    QStringList addresses;
    QSqlQuery query = run(QStringLiteral("select * from rtuinfo where RTUID = ?"), {id});
    while (query.next())
        addresses.append(textOf(query, QStringLiteral("addr")));
    return addresses;
}

void TDataModule1::appendRtu(const QString& id, const QString& password)
{
    run(QStringLiteral("insert into rtuinfo (RTUID, password) values (?, ?)"), {id, password});
}

void TDataModule1::deleteRtu(const QString& id)
{
    run(QStringLiteral("delete from rtuinfo where RTUID = ?"), {id});
}

QStringList TDataModule1::leafNamesOf(const QString& id)
{
    QStringList names;
    QSqlQuery query = run(QStringLiteral("select * from leafinfo where RTUID = ?"), {id});
    while (query.next())
        names.append(textOf(query, QStringLiteral("LeafName")));
    return names;
}

qint64 TDataModule1::appendWrite(const QString& id, const QString& action, const QByteArray& value)
{
    const QSqlQuery query = run(QStringLiteral("insert into writebuf (RTUID, ACTION, value) values (?, ?, ?)"),
        {id, action, storedWriteValue(value)});
    return query.lastInsertId().toLongLong();
}

void TDataModule1::begin()
{
    // The begin goes through run, so it waits for locks like any other statement.
    run(QStringLiteral("begin"));
}

void TDataModule1::commit()
{
    run(QStringLiteral("commit"));
}

void TDataModule1::rollback()
{
    // Nothing to undo when the failure already ended the transaction.
    QSqlQuery(QSqlDatabase::database(name_, false)).exec(QStringLiteral("rollback"));
}

QList<qint64> TDataModule1::writeKeys(qint64 afterKey, int limit)
{
    QList<qint64> keys;
    // For example, afterKey 0 and limit 50 give the first 50 rowids present; the caller passes the
    // last key it got to read the next batch.
    QSqlQuery query = run(QStringLiteral("select rowid from writebuf where rowid > ? order by rowid limit ?"),
        {afterKey, limit});
    while (query.next())
        keys.append(query.value(0).toLongLong());
    return keys;
}

QList<TDataModule1::WriteRow> TDataModule1::writeRowsOf(const QList<qint64>& keys)
{
    QList<WriteRow> rows;
    if (keys.isEmpty())
        return rows;
    QVariantList values;
    for (qint64 key : keys)
        values.append(key);
    // One placeholder a key; the keys themselves are bound.
    QString marks = QStringLiteral("?");
    for (qsizetype i = 1; i < keys.size(); ++i)
        marks += QStringLiteral(", ?");
    QSqlQuery query = run(QStringLiteral("select rowid, * from writebuf where rowid in (%1) order by rowid").arg(marks),
        values);
    while (query.next()) {
        // rowid is column 0 because it is listed before *; the value column is found by name.
        const int value = query.record().indexOf(QStringLiteral("value"));
        if (value < 0)
            throw DatabaseError(QStringLiteral("no column value"));
        rows.append({query.value(0).toLongLong(), textOf(query, QStringLiteral("RTUID")),
                     textOf(query, QStringLiteral("ACTION")), writeValueBytes(query.value(value))});
    }
    return rows;
}

bool TDataModule1::takeWrite(qint64 key)
{
    // A row another connection deleted first gives 0 rows affected, and so false.
    return run(QStringLiteral("delete from writebuf where rowid = ?"), {key}).numRowsAffected() == 1;
}
