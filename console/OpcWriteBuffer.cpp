#include "console/OpcWriteBuffer.h"

#include <deque>
#include <exception>
#include <utility>
#include <vector>

namespace {

const QString kWriteBufFailed = QStringLiteral("Write Buf Failed");
// Kinds of failure, each logged once until that work succeeds again.
const QString kStoreKind = QStringLiteral("store");
const QString kSelectKind = QStringLiteral("select");
const QString kTakeKind = QStringLiteral("take");
const QString kLockedKind = QStringLiteral("locked");

QString errorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

OpcWriteBuffer::OpcWriteBuffer(TDataModule1& dm, Hooks hooks) : dm_(dm), hooks_(std::move(hooks))
{
    failures_.log = hooks_.log;
}

void OpcWriteBuffer::clientConnected(ClientId client)
{
    clients_[client];
    budget_.connected(client);
}

void OpcWriteBuffer::read(ClientId client, QByteArrayView block)
{
    const auto state = clients_.find(client);
    if (state == clients_.end())
        return;
    take(client, state->reader.read(block));
}

void OpcWriteBuffer::quiet(ClientId client)
{
    const auto state = clients_.find(client);
    if (state == clients_.end())
        return;
    take(client, state->reader.end());
}

void OpcWriteBuffer::clientLeft(ClientId client)
{
    // What it sent last ends with the connection, as a pause would end it.
    quiet(client);
    clients_.remove(client);
    budget_.left(client);
}

bool OpcWriteBuffer::inLine(ClientId client) const
{
    const auto state = clients_.constFind(client);
    return state != clients_.constEnd() && state->reader.inLine();
}

void OpcWriteBuffer::take(ClientId client, const QList<OpcCommandReader::Item>& items)
{
    QList<Kept> taken;
    for (const OpcCommandReader::Item& item : items) {
        // Looked up again for each item: logging calls out.
        const auto state = clients_.find(client);
        if (state == clients_.end())
            break;
        if (item.kind == OpcCommandReader::Item::Refused) {
            if (!std::exchange(state->refusedLong, true) && hooks_.log)
                hooks_.log(QStringLiteral("OPC命令超出长度上限,已拒绝: ") + item.command.id);
            continue;
        }
        if (!budget_.take(client)) {
            if (!std::exchange(state->refusedFull, true) && hooks_.log)
                hooks_.log(QStringLiteral("OPC命令等待执行已达上限,已拒绝: ") + item.command.id);
            continue;
        }
        state->refusedLong = state->refusedFull = false;
        taken.append({client, item.command});
    }
    if (taken.isEmpty())
        return;
    // Behind commands still kept, commands wait their turn.
    if (!kept_.isEmpty() || !store(taken))
        kept_ += taken;
}

bool OpcWriteBuffer::store(const QList<Kept>& commands)
{
    QList<qint64> keys;
    try {
        dm_.begin();
        for (const Kept& kept : commands)
            keys.append(dm_.appendWrite(kept.command.id, kept.command.action, kept.command.value));
        dm_.commit();
    } catch (const DatabaseBusy& e) {
        dm_.rollback();
        failures_.fail(kStoreKind, QStringLiteral("数据库被锁定,OPC命令稍后写入: ") + errorText(e));
        return false;
    } catch (const DatabaseError& e) {
        dm_.rollback();
        for (const Kept& kept : commands)
            budget_.release(kept.client);
        if (hooks_.reportError)
            hooks_.reportError(errorText(e));
        return true;
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        forget(keys[i]); // the key of a row deleted by someone else may come again
        stored_[keys[i]] = commands[i].client;
    }
    return true;
}

void OpcWriteBuffer::storeKept()
{
    if (!kept_.isEmpty() && !store(kept_))
        return;
    kept_.clear();
    failures_.clear(kStoreKind);
}

void OpcWriteBuffer::forget(qint64 key)
{
    const auto row = stored_.find(key);
    if (row == stored_.end())
        return;
    budget_.release(row->second);
    stored_.erase(row);
}

QList<qint64> OpcWriteBuffer::turn(const QList<qint64>& others)
{
    // One queue per connected client in the order they connected (their
    // IDs grow), one for the clients that have left, one for the others'
    // rows; each in the order of its rows, none longer than a tick takes.
    std::map<ClientId, std::deque<qint64>> ofClient;
    std::deque<qint64> ofLeft;
    for (const auto& [key, client] : stored_) {
        std::deque<qint64>& queue = clients_.contains(client) ? ofClient[client] : ofLeft;
        if (queue.size() < size_t(MaxRowsPerTick))
            queue.push_back(key);
    }
    std::vector<std::deque<qint64>*> queues;
    for (auto& [client, queue] : ofClient)
        queues.push_back(&queue);
    std::deque<qint64> ofOthers(others.begin(), others.end());
    for (std::deque<qint64>* queue : {&ofLeft, &ofOthers})
        if (!queue->empty())
            queues.push_back(queue);

    QList<qint64> keys;
    if (queues.empty())
        return keys;
    // Each tick another queue goes first; then one row of each in turn.
    const size_t first = size_t(turns_++ % queues.size());
    for (bool more = true; more && keys.size() < MaxRowsPerTick;) {
        more = false;
        for (size_t i = 0; i < queues.size() && keys.size() < MaxRowsPerTick; ++i) {
            std::deque<qint64>& queue = *queues[(first + i) % queues.size()];
            if (queue.empty())
                continue;
            keys.append(queue.front());
            queue.pop_front();
            more = true;
        }
    }
    return keys;
}

void OpcWriteBuffer::poll()
{
    storeKept();

    // The rows of other programs (and rows refused before), walked in table
    // order from where the last tick left them; after the last, from the
    // first again.
    QList<qint64> others;
    bool walkedToTheEnd = false;
    QList<qint64> keys;
    QHash<qint64, TDataModule1::WriteRow> rows;
    try {
        const int limit = int(stored_.size()) + MaxRowsPerTick;
        const QList<qint64> walked = dm_.writeKeys(othersAfter_, limit);
        qsizetype otherCount = 0;
        for (qint64 key : walked) {
            if (stored_.count(key))
                continue;
            ++otherCount;
            if (others.size() < MaxRowsPerTick)
                others.append(key);
        }
        walkedToTheEnd = walked.size() < limit && otherCount == others.size();
        keys = turn(others);
        for (TDataModule1::WriteRow& row : dm_.writeRowsOf(keys))
            rows.insert(row.key, std::move(row));
    } catch (const DatabaseError&) {
        failures_.fail(kSelectKind, kWriteBufFailed);
        return;
    }
    failures_.clear(kSelectKind);

    qint64 othersDone = othersAfter_; // the last of the others' rows dealt with
    bool allDone = true;
    bool takeFailed = false;
    for (qint64 key : keys) {
        const bool ours = stored_.count(key) > 0;
        const auto done = [&] {
            if (ours)
                forget(key);
            else
                othersDone = key;
        };
        const auto row = rows.constFind(key);
        if (row == rows.constEnd()) {
            done(); // gone: another program deleted it
            continue;
        }
        // Deleted first: a command runs at most once, even when its row
        // cannot be deleted.
        bool taken = false;
        QString why;
        try {
            taken = dm_.takeWrite(key);
        } catch (const DatabaseBusy& e) {
            // Locked now (another program reads or writes the file): this
            // row and every row behind it wait, so that each client's
            // commands keep their order.
            failures_.fail(kLockedKind, QStringLiteral("数据库被锁定,OPC命令稍后执行: ") + errorText(e));
            allDone = false;
            break;
        } catch (const DatabaseError& e) {
            why = QStringLiteral(": ") + errorText(e);
        }
        failures_.clear(kLockedKind);
        if (!taken) {
            // Refused for good (a trigger keeps it): it never runs; it
            // stays in the table, among the others' rows.
            takeFailed = true;
            failures_.fail(kTakeKind, QStringLiteral("writebuf的行未能删除,命令不执行: ") + row->id + QLatin1Char('.')
                                          + row->action + why);
            done();
            continue;
        }
        done();
        try {
            hooks_.execute(*row);
        } catch (const std::exception&) {
            if (hooks_.log)
                hooks_.log(kWriteBufFailed);
            allDone = false; // the rows behind it wait for the next tick
            break;
        }
    }
    othersAfter_ = allDone && walkedToTheEnd && othersDone == (others.isEmpty() ? othersAfter_ : others.last())
        ? 0
        : othersDone;
    if (!takeFailed && allDone)
        failures_.clear(kTakeKind);
}
