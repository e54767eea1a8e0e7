#pragma once
#include "console/OnceLog.h"

#include <QList>
#include <QMap>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <stdexcept>

// A statement the database refused (table missing, database closed). Like
// any error of a command, it reaches the application's error message.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// A statement that found the database locked by another connection for
// longer than the busy time-out: it may well succeed a moment later.
class DatabaseBusy : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// Runs a statement on the named connection with its values bound in order;
// throws DatabaseBusy when the database is locked, DatabaseError when the
// statement fails otherwise.
QSqlQuery RunBound(const QString& connection, const QString& statement, const QVariantList& values = {});

// The data module: the connection `Database1` to the DTU registry and the
// statements the console runs on it. The connection string is ADO-style
// (see ConnectionString.h); its "Data Source" names an existing SQLite file,
// relative paths taken from the current folder. Every statement that
// selects rows of one DTU passes the ID as a bound parameter. GUI thread.
//
// The database is shared with other programs, and the statements run in the
// thread that serves the DTUs and the window: a statement waits at most
// BusyTimeoutMs for a lock another connection holds, and once one found the
// database locked, the statements of the next BusyPauseMs fail at once. A
// locked database so holds the loop up for a tenth of every second at most.
class TDataModule1 {
public:
    // What the connection holds before zuze.ini is read: a provider and no
    // data source, which cannot open.
    static const QString InitialConnectionString;
    static constexpr int BusyTimeoutMs = 100;
    static constexpr int BusyPauseMs = 1000;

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

    // Milliseconds of a steady clock, for the pause after a locked statement
    // (default: the monotonic clock).
    void setClock(std::function<qint64()> msClock) { clock_ = std::move(msClock); }
    // How long a statement would wait for a lock now, as the connection has
    // it (PRAGMA busy_timeout); -1 when the database is not open.
    int busyTimeout() const;
    // Where the data module writes its log lines (none by default).
    void setLog(std::function<void(const QString& line)> log) { failures_.log = std::move(log); }
    // The program ends: from now on a statement that finds the database
    // locked waits for the lock until `deadlineMs` of the module's clock,
    // and no longer; the first statement that has to wait logs it.
    void waitForLocksUntil(qint64 deadlineMs);
    qint64 clockMs() const { return clock_(); }

    // rtuinfo. Each throws DatabaseError when a statement fails.
    struct RtuRow {
        QString id;       // RTUID
        QString password; // password
    };
    // "select * from rtuinfo": at most `limit` rows, in the order returned.
    QList<RtuRow> rtuRows(int limit);
    // Sets `online` to the value when exactly one row has the ID. While the
    // database is locked the value is kept (the newest per ID), logged once,
    // and written by retryPending.
    void setOnline(const QString& id, const QString& value);
    // Sets `online` to "0" in every row marked online ("1"), and forgets
    // the values kept.
    void clearOnline();
    // Writes the values kept while the database was locked; those it still
    // cannot write wait for the next call. A value whose statement fails
    // otherwise is dropped and its error raised.
    void retryPending();
    // The values still kept, by ID.
    const QMap<QString, QString>& pendingOnline() const { return pendingOnline_; }
    // The DTUs whose `online` this module set to "1" and has not set back
    // to "0" since (nor cleared), in ID order.
    QStringList markedOnline() const { return markedOnline_.keys(); }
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
    // Appends a row and returns its key; the ID, action and value are bound
    // values.
    qint64 appendWrite(const QString& id, const QString& action, const QByteArray& value);
    // A transaction around the following statements: several rows written
    // cost the file one sync instead of one each. After a failed statement
    // or commit, rollback undoes them all.
    void begin();
    void commit();
    void rollback();
    // The keys of at most `limit` rows whose key is above `afterKey`, in
    // table order.
    QList<qint64> writeKeys(qint64 afterKey, int limit);
    // The rows of those keys that are there, in table order.
    QList<WriteRow> writeRowsOf(const QList<qint64>& keys);
    // Deletes the row: true when this call removed it, false when it was no
    // longer there or a trigger kept it.
    bool takeWrite(qint64 key);

    // The Qt connection name, for statements other modules run on it.
    const QString& connectionName() const { return name_; }

private:
    // Every statement of the module: RunBound, waiting for a lock only
    // outside the pause after a locked statement.
    QSqlQuery run(const QString& statement, const QVariantList& values = {});
    void setWaiting(bool wait);
    void setBusyTimeout(int ms);
    void writeOnline(const QString& id, const QString& value);

    QString name_;
    QString connectionString_ = InitialConnectionString;
    QString lastOpenError_;
    std::function<qint64()> clock_;
    qint64 quietUntil_ = 0; // no waiting for locks before this time
    int busyTimeout_ = BusyTimeoutMs; // the connection's, as last set
    qint64 endBy_ = -1;               // waitForLocksUntil's deadline; -1: none
    QMap<QString, QString> pendingOnline_;
    QMap<QString, bool> markedOnline_;
    OnceLog failures_;
};
