#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// The lines waiting for the OPC clients, as the bytes they go out as. Each
// queued item is the line followed by CR LF; taking the outbox joins every
// item followed by one more CR LF (so a value line reaches a client as
// "ID.Key=value" CR LF CR LF) and empties it. GUI thread.
//
// Lines the console builds are code page 936 text; what the serial relay
// reads goes out byte for byte, whatever the device sent.
//
// The outbox is emptied once a second while Timer1 runs; while it is off
// (service stopped, the serial relay still queueing) it keeps the newest
// MaxItems lines and drops the oldest: a client that connects later wants
// current values, and memory stays bounded.
class OpcOutbox {
public:
    static constexpr qsizetype MaxItems = 10000;

    // QueueOpcLine: one item, the text in code page 936.
    void queue(const QString& text);
    // One item of raw bytes, unchanged.
    void queueBytes(const QByteArray& bytes);

    bool isEmpty() const { return items_.isEmpty(); }
    const QList<QByteArray>& items() const { return items_; }

    // Every item followed by CR LF, in queue order; the outbox is empty after.
    QByteArray takeAll();

private:
    QList<QByteArray> items_;
};

// Where a flush hands the taken bytes: every connected OPC client. Unset
// while no client can be served; the bytes are then dropped.
using OpcSender = std::function<void(const QByteArray& bytes)>;
