#include "console/OpcWriteBuffer.h"

#include <exception>
#include <utility>

namespace {

const QString kWriteBufFailed = QStringLiteral("Write Buf Failed");
// Kinds of failure, each logged once until that work succeeds again.
const QString kStoreKind = QStringLiteral("store");
const QString kSelectKind = QStringLiteral("select");
const QString kTakeKind = QStringLiteral("take");

QString errorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

OpcWriteBuffer::OpcWriteBuffer(TDataModule1& dm, Hooks hooks) : dm_(dm), hooks_(std::move(hooks))
{
    failures_.log = hooks_.log;
}

void OpcWriteBuffer::read(ClientId client, QByteArrayView block)
{
    const QList<OpcCommandReader::Item> items = clients_[client].reader.read(block);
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
        if (waitingOf(client) >= MaxWaitingPerClient || waiting() >= MaxWaiting) {
            if (!std::exchange(state->refusedFull, true) && hooks_.log)
                hooks_.log(QStringLiteral("OPC命令等待执行已达上限,已拒绝: ") + item.command.id);
            continue;
        }
        state->refusedLong = state->refusedFull = false;
        hold(client);
        taken.append({client, item.command});
    }
    if (taken.isEmpty())
        return;
    // Behind commands still kept, commands wait their turn.
    if (!kept_.isEmpty() || !store(taken))
        kept_ += taken;
}

void OpcWriteBuffer::clientLeft(ClientId client)
{
    // Its commands still wait, and still count towards MaxWaiting.
    clients_.remove(client);
}

void OpcWriteBuffer::hold(ClientId client)
{
    ++waiting_[client];
    ++waitingTotal_;
}

void OpcWriteBuffer::release(ClientId client)
{
    --waitingTotal_;
    if (--waiting_[client] <= 0)
        waiting_.remove(client);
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
            release(kept.client);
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
    release(row->second);
    stored_.erase(row);
}

void OpcWriteBuffer::reconcile(qint64 afterKey, const QList<TDataModule1::WriteRow>& rows, bool toTheEnd)
{
    // Rows the buffer stored that the select should have returned and did
    // not are gone (deleted by another program): they wait no more.
    const qint64 last = rows.isEmpty() ? afterKey : rows.last().key;
    qsizetype r = 0;
    for (auto row = stored_.upper_bound(afterKey); row != stored_.end() && (toTheEnd || row->first <= last);) {
        while (r < rows.size() && rows[r].key < row->first)
            ++r;
        if (r < rows.size() && rows[r].key == row->first) {
            ++row;
            continue;
        }
        const qint64 key = row->first;
        ++row;
        forget(key);
    }
}

void OpcWriteBuffer::poll()
{
    storeKept();

    const qint64 afterKey = afterKey_;
    QList<TDataModule1::WriteRow> rows;
    try {
        rows = dm_.writeRows(afterKey, MaxRowsPerTick);
    } catch (const DatabaseError&) {
        failures_.fail(kSelectKind, kWriteBufFailed);
        return;
    }
    failures_.clear(kSelectKind);
    const bool toTheEnd = rows.size() < MaxRowsPerTick;
    reconcile(afterKey, rows, toTheEnd);
    // After the last row the next tick starts from the first again, and
    // takes the rows that could not be deleted once more.
    afterKey_ = toTheEnd ? 0 : rows.last().key;

    bool takeFailed = false;
    for (const TDataModule1::WriteRow& row : rows) {
        // Deleted first: a command runs at most once, even when its row
        // cannot be deleted (a trigger refuses it, the database is locked).
        bool taken = false;
        QString why;
        try {
            taken = dm_.takeWrite(row.key);
        } catch (const DatabaseError& e) {
            why = QStringLiteral(": ") + errorText(e);
        }
        if (!taken) {
            takeFailed = true;
            failures_.fail(kTakeKind, QStringLiteral("writebuf的行未能删除,命令不执行: ") + row.id + QLatin1Char('.')
                                          + row.action + why);
            continue;
        }
        forget(row.key);
        try {
            hooks_.execute(row);
        } catch (const std::exception&) {
            if (hooks_.log)
                hooks_.log(kWriteBufFailed);
            afterKey_ = row.key; // the rows behind it wait for the next tick
            return;
        }
    }
    if (!takeFailed)
        failures_.clear(kTakeKind);
}
