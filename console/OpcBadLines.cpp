/*
 * Turns a departed DTU's leaf names into "=BAD" lines passed to the queue callback, and keeps the
 * DTU in waiting_ while the database is busy. disconnected queues at once only when nothing waits,
 * so lines go out in departure order. retry drains the list from the front and stops at the first
 * busy read, and loggedIn removes a DTU. The locked failure is logged once through OnceLog and
 * cleared when the list empties.
 */
#include "console/OpcBadLines.h"

#include "console/DM1.h"

namespace {
const QString kLocked = QStringLiteral("locked");
}

OpcBadLines::OpcBadLines(TDataModule1& dm, std::function<void(const QString&)> queue,
                         std::function<void(const QString&)> log)
    : dm_(dm), queue_(std::move(queue))
{
    failures_.log = std::move(log);
}

bool OpcBadLines::queueLines(const QString& id)
{
    QStringList names;
    try {
        names = dm_.leafNamesOf(id);
    } catch (const DatabaseBusy& e) {
        // Repeated busy reads log nothing until the kind is cleared.
        failures_.fail(kLocked, QStringLiteral("数据库被锁定,DTU节点的BAD状态稍后发送: ") + QString::fromUtf8(e.what()));
        return false;
    }
    for (const QString& name : names)
        queue_(id + QStringLiteral(".") + name + QStringLiteral("=BAD"));
    return true;
}

void OpcBadLines::disconnected(const QString& id)
{
    // Behind the lines of DTUs that went away before, in order.
    if (waiting_.isEmpty() && queueLines(id))
        return;
    // A DTU already waiting keeps its place, so its lines are queued once.
    if (!waiting_.contains(id))
        waiting_.append(id);
}

void OpcBadLines::loggedIn(const QString& id)
{
    waiting_.removeOne(id);
    if (waiting_.isEmpty())
        failures_.clear(kLocked);
}

void OpcBadLines::retry()
{
    while (!waiting_.isEmpty()) {
        const QString id = waiting_.first();
        bool queued = false;
        try {
            queued = queueLines(id);
        } catch (const DatabaseError&) {
            // Dropped before rethrowing, so a later retry moves on to the next DTU instead of
            // failing on this one again.
            waiting_.removeOne(id);
            throw;
        }
        // Still busy: this DTU and all after it wait for the next call, in order.
        if (!queued)
            return;
        waiting_.removeOne(id);
    }
    failures_.clear(kLocked);
}
