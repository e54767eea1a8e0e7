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

const QString TDataModule1::InitialConnectionString = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0");

namespace {

QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("DataModule1-%1").arg(++counter);
}

// A column by name, whatever its case; a NULL reads as empty text.
QString textOf(const QSqlQuery& query, const QString& column)
{
    const int index = query.record().indexOf(column);
    if (index < 0)
        throw DatabaseError(QStringLiteral("no column ") + column);
    return query.value(index).toString();
}

// A write value as it is bound: text where the bytes are code page 936
// text (they read back the same), otherwise the bytes as a BLOB.
QVariant storedWriteValue(const QByteArray& bytes)
{
    const QString text = Cp936::toUnicode(bytes);
    if (!bytes.contains('\0') && Cp936::fromUnicode(text) == bytes)
        return text;
    return bytes;
}

QByteArray writeValueBytes(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::QByteArray)
        return stored.toByteArray();
    return Cp936::fromUnicode(stored.toString());
}

} // namespace

QSqlQuery RunBound(const QString& connection, const QString& statement, const QVariantList& values)
{
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    // A statement on a closed connection fails without an error text.
    if (!db.isOpen())
        throw DatabaseError(QStringLiteral("the database is not open"));
    QSqlQuery query(db);
    if (!query.prepare(statement))
        throw DatabaseError(query.lastError().text());
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec())
        throw DatabaseError(query.lastError().text());
    return query;
}

TDataModule1::TDataModule1() : name_(nextConnectionName())
{
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
}

TDataModule1::~TDataModule1()
{
    close();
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
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    QUrl uri = QUrl::fromLocalFile(path);
    uri.setQuery(QStringLiteral("mode=rw"));
    db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    if (!db.open()) {
        lastOpenError_ = db.lastError().text();
        return false;
    }
    // SQLite reads the file lazily: a file that is no database fails here.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        lastOpenError_ = probe.lastError().text();
        probe.finish();
        db.close();
        return false;
    }
    return true;
}

QList<TDataModule1::RtuRow> TDataModule1::rtuRows(int limit)
{
    QList<RtuRow> rows;
    QSqlQuery query = RunBound(name_, QStringLiteral("select * from rtuinfo"));
    while (rows.size() < limit && query.next())
        rows.append({textOf(query, QStringLiteral("RTUID")), textOf(query, QStringLiteral("password"))});
    return rows;
}

void TDataModule1::setOnline(const QString& id, const QString& value)
{
    QSqlQuery count = RunBound(name_, QStringLiteral("select count(*) from rtuinfo where RTUID = ?"), {id});
    if (!count.next() || count.value(0).toInt() != 1)
        return;
    count.finish();
    RunBound(name_, QStringLiteral("update rtuinfo set online = ? where RTUID = ?"), {value, id});
}

QStringList TDataModule1::addressesOf(const QString& id)
{
    QStringList addresses;
    QSqlQuery query = RunBound(name_, QStringLiteral("select * from rtuinfo where RTUID = ?"), {id});
    while (query.next())
        addresses.append(textOf(query, QStringLiteral("addr")));
    return addresses;
}

void TDataModule1::appendRtu(const QString& id, const QString& password)
{
    RunBound(name_, QStringLiteral("insert into rtuinfo (RTUID, password) values (?, ?)"), {id, password});
}

void TDataModule1::deleteRtu(const QString& id)
{
    RunBound(name_, QStringLiteral("delete from rtuinfo where RTUID = ?"), {id});
}

QStringList TDataModule1::leafNamesOf(const QString& id)
{
    QStringList names;
    QSqlQuery query = RunBound(name_, QStringLiteral("select * from leafinfo where RTUID = ?"), {id});
    while (query.next())
        names.append(textOf(query, QStringLiteral("LeafName")));
    return names;
}

void TDataModule1::appendWrite(const QString& id, const QString& action, const QByteArray& value)
{
    RunBound(name_, QStringLiteral("insert into writebuf (RTUID, ACTION, value) values (?, ?, ?)"),
        {id, action, storedWriteValue(value)});
}

QList<TDataModule1::WriteRow> TDataModule1::writeRows()
{
    QList<WriteRow> rows;
    QSqlQuery query = RunBound(name_, QStringLiteral("select rowid, * from writebuf order by rowid"));
    while (query.next()) {
        const int value = query.record().indexOf(QStringLiteral("value"));
        if (value < 0)
            throw DatabaseError(QStringLiteral("no column value"));
        rows.append({query.value(0).toLongLong(), textOf(query, QStringLiteral("RTUID")),
                     textOf(query, QStringLiteral("ACTION")), writeValueBytes(query.value(value))});
    }
    return rows;
}

void TDataModule1::deleteWrite(qint64 key)
{
    RunBound(name_, QStringLiteral("delete from writebuf where rowid = ?"), {key});
}
