#pragma once
#include "console/OpcOutbox.h"

#include <QByteArray>
#include <QHash>
#include <map>

// The newest value line of every key that one OPC client missed while it
// could not take what was sent (it did not read), kept for it until it
// takes lines again. Lines of no key are not kept. At most `maxBytes` are
// kept: beyond them the keys updated longest ago go first. GUI thread.
class OpcNewestValues {
public:
    explicit OpcNewestValues(qsizetype maxBytes) : maxBytes_(maxBytes) {}

    // The batch's value lines replace the lines kept of their keys.
    void add(const OpcBatch& batch);
    bool isEmpty() const { return lines_.isEmpty(); }
    qsizetype bytes() const { return bytes_; }
    // Every kept line followed by CR LF, as a flush sends it, the keys in
    // the order they were last updated; nothing is kept after.
    QByteArray take();

private:
    struct Line {
        quint64 age = 0;
        QByteArray item;
    };
    void forget(QByteArray key); // a copy: the caller may pass a key the map holds

    qsizetype maxBytes_;
    qsizetype bytes_ = 0;
    quint64 nextAge_ = 0;
    QHash<QByteArray, Line> lines_;
    std::map<quint64, QByteArray> byAge_; // age -> key
};
