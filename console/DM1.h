#pragma once
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <stdexcept>

// A statement the database refused (table missing, database closed). Like
// any error of a command, it reaches the application's error message.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Runs a statement on the named connection with its values bound in order;
// throws DatabaseError when it fails.
QSqlQuery RunBound(const QString& connection, const QString& statement, const QVariantList& values = {});

// The data module: the connection `Database1` to the DTU registry and the
// statements the console runs on it. The connection string is ADO-style
// (see ConnectionString.h); its "Data Source" names an existing SQLite file,
// relative paths taken from the current folder. Every statement that
// selects rows of one DTU passes the ID as a bound parameter. GUI thread.
class TDataModule1 {
public:
    // What the connection holds before zuze.ini is read: a provider and no
    // data source, which cannot open.
    static const QString InitialConnectionString;

    TDataModule1();
    ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    // Database1.
    const QString& connectionString() const { return connectionString_; }
    void setConnectionString(const QString& text) { connectionString_ = text; }
    void close();
    // Opens the file the connection string names, unless already open. False
    // (with lastOpenError) when there is none, it does not exist or is no
    // database; nothing is created.
    bool open();
    bool isOpen() const;
    const QString& lastOpenError() const { return lastOpenError_; }

    // rtuinfo. Each throws DatabaseError when a statement fails.
    struct RtuRow {
        QString id;       // RTUID
        QString password; // password
    };
    // "select * from rtuinfo": at most `limit` rows, in the order returned.
    QList<RtuRow> rtuRows(int limit);
    // Sets `online` to the value when exactly one row has the ID.
    void setOnline(const QString& id, const QString& value);
    // The `addr` of every row of the ID, in the order returned.
    QStringList addressesOf(const QString& id);
    // A new row with RTUID and password, online and addr left empty.
    void appendRtu(const QString& id, const QString& password);
    // Removes every row of the ID.
    void deleteRtu(const QString& id);

    // leafinfo: the LeafName of every row of the ID, in the order returned.
    QStringList leafNamesOf(const QString& id);

    // writebuf (Query2): the write commands from the OPC side. A value is
    // bytes: stored as text when they are code page 936 text, otherwise as
    // a BLOB, so that every byte comes back; a text value (also one another
    // program stored) reads as its code page 936 bytes.
    struct WriteRow {
        qint64 key = 0;   // the row's own key (SQLite rowid)
        QString id;       // RTUID
        QString action;   // ACTION
        QByteArray value; // value
    };
    // Appends a row; the ID, action and value are bound values.
    void appendWrite(const QString& id, const QString& action, const QByteArray& value);
    // Every row, in table order.
    QList<WriteRow> writeRows();
    void deleteWrite(qint64 key);

    // The Qt connection name, for statements other modules run on it.
    const QString& connectionName() const { return name_; }

private:
    QString name_;
    QString connectionString_ = InitialConnectionString;
    QString lastOpenError_;
};
