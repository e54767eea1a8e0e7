#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

// One flush of the outbox: the bytes every client gets, and the lines they
// are made of, for a client that cannot take them now.
struct OpcBatch {
    QByteArray bytes;
    QList<QByteArray> items; // each line followed by CR LF
    QList<bool> keyed;       // whether the item is a value line of a key
    // The bytes, for a sender that wants no more.
    operator const QByteArray&() const { return bytes; }
};

// The lines waiting for the OPC clients, as the bytes they go out as. Each
// queued item is the line followed by CR LF; taking the outbox joins every
// item followed by one more CR LF (so a value line reaches a client as
// "ID.Key=value" CR LF CR LF) and empties it. GUI thread.
//
// Lines the console builds are code page 936 text, value lines
// "ID.Key=value" of a key "ID.Key"; what the serial relay reads goes out
// byte for byte, whatever the device sent, and is of no key.
//
// While the outbox is taken once a second (Timer1 runs) it keeps every
// line. While it is bounded (Timer1 off: the service stopped, the serial
// relay still queueing) it keeps at most MaxItems lines: a client that
// connects later wants current values, and memory stays bounded. Beyond
// the bound it drops the oldest line that a newer line of its key
// replaces, else the oldest line of no key, else the oldest line; so the
// newest value of every key stays.
class OpcOutbox {
public:
    static constexpr qsizetype MaxItems = 10000;

    // QueueOpcLine: one item, the text in code page 936.
    void queue(const QString& text);
    // One item of raw bytes, unchanged, of no key.
    void queueBytes(const QByteArray& bytes);

    // Bounded from the start; the bound applies to what is queued next.
    void setBounded(bool bounded);
    bool isBounded() const { return bounded_; }

    bool isEmpty() const { return items_.isEmpty(); }
    const QList<QByteArray>& items() const { return items_; }

    // Every item followed by CR LF, in queue order, with its lines; the
    // outbox is empty after.
    OpcBatch take();
    QByteArray takeAll() { return take().bytes; }

    // The key "ID.Key" of a value line (an item as queued): what stands
    // before its first "=".
    static QByteArrayView keyOf(const QByteArray& item);

private:
    void append(QByteArray item, bool keyed);
    void count(qsizetype index, int delta);
    void dropOne();

    QList<QByteArray> items_;
    QList<bool> keyed_;
    bool bounded_ = true;
    // While bounded: the items of each key, the items a newer one of their
    // key replaces, and the items of no key.
    QHash<QByteArray, int> perKey_;
    qsizetype replaced_ = 0;
    qsizetype keyless_ = 0;
};

// Where a flush hands the taken lines: every connected OPC client. Unset
// while no client can be served; the lines are then dropped.
using OpcSender = std::function<void(const OpcBatch& batch)>;
