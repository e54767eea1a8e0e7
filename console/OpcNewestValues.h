#pragma once
#include "console/OpcOutbox.h"

#include <QByteArray>
#include <QHash>
#include <map>

// The newest value line of every key, for the OPC clients that could not
// take what was sent (they did not read): one store for all of them. Each
// line of a batch added gets an age, its place among all lines added (the
// batch's first line is aged nextAge() at the time), and replaces the line
// kept of its key; a client behind since some age takes the lines aged
// from then on, the newest of each key it missed. Lines of no key are not
// kept. At most `maxBytes` are kept: beyond them the keys updated longest
// ago go first. GUI thread.
class OpcNewestValues {
public:
    explicit OpcNewestValues(qsizetype maxBytes) : maxBytes_(maxBytes) {}

    // The age the next batch's first line gets.
    quint64 nextAge() const { return nextAge_; }
    // The batch's value lines replace the lines kept of their keys; the
    // ages go on by the batch's lines.
    void add(const OpcBatch& batch);
    // The kept lines aged from `from` to before `to`, each followed by
    // CR LF, as a flush sends them, in the order of their ages.
    QByteArray linesBetween(quint64 from, quint64 to) const;
    // Their bytes.
    qsizetype bytesBetween(quint64 from, quint64 to) const;
    // Drops the lines aged before `age`: no client is behind since then.
    void forgetBefore(quint64 age);
    void clear();

    bool isEmpty() const { return lines_.isEmpty(); }
    qsizetype bytes() const { return bytes_; }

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
