#include "console/OpcWriteBuffer.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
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

OpcWriteBuffer::OpcWriteBuffer(TDataModule1& dm, Hooks hooks)
    : dm_(dm), hooks_(std::move(hooks)), timer_(std::make_unique<QTimer>())
{
    failures_.log = hooks_.log;
    if (!hooks_.msClock) {
        auto steady = std::make_shared<QElapsedTimer>();
        steady->start();
        hooks_.msClock = [steady] { return steady->elapsed(); };
    }
    timer_->setSingleShot(true);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { timeReached(); });
}

OpcWriteBuffer::~OpcWriteBuffer() = default;

void OpcWriteBuffer::clientConnected(ClientId connection, const QString& peer)
{
    auto source = sources_.find(peer);
    if (source == sources_.end())
        source = sources_.insert(peer, nextSource_++);
    clients_[connection].source = *source;
    budget_.connected(*source);
}

void OpcWriteBuffer::read(ClientId connection, QByteArrayView block)
{
    const auto state = clients_.find(connection);
    if (state == clients_.end())
        return;
    take(connection, state->framer.read(block, hooks_.msClock()));
    armTimer();
}

void OpcWriteBuffer::clientLeft(ClientId connection, bool reset)
{
    const auto state = clients_.find(connection);
    if (state == clients_.end())
        return;
    take(connection, state->framer.end(reset));
    const auto gone = clients_.find(connection);
    if (gone == clients_.end())
        return;
    const SourceId source = gone->source;
    clients_.erase(gone);
    budget_.left(source);
    dropSourceIfIdle(source);
    armTimer();
}

int OpcWriteBuffer::waitingOf(ClientId connection) const
{
    const auto state = clients_.constFind(connection);
    return state == clients_.constEnd() ? 0 : budget_.waitingOf(state->source);
}

qsizetype OpcWriteBuffer::unendedBytes() const
{
    qsizetype bytes = 0;
    for (const ClientState& state : clients_)
        bytes += state.framer.keptBytes();
    return bytes;
}

void OpcWriteBuffer::dropSourceIfIdle(SourceId source)
{
    if (budget_.counts(source))
        return;
    for (auto it = sources_.begin(); it != sources_.end(); ++it) {
        if (*it == source) {
            sources_.erase(it);
            return;
        }
    }
}

void OpcWriteBuffer::armTimer()
{
    qint64 next = -1;
    for (const ClientState& state : std::as_const(clients_)) {
        const qint64 deadline = state.framer.deadline();
        if (deadline >= 0 && (next < 0 || deadline < next))
            next = deadline;
    }
    if (next < 0) {
        timer_->stop();
        return;
    }
    timer_->start(int(std::clamp<qint64>(next - hooks_.msClock(), 0, OpcClientFramer::PauseMs)));
}

void OpcWriteBuffer::timeReached()
{
    const qint64 now = hooks_.msClock();
    QList<ClientId> due;
    for (auto it = clients_.cbegin(); it != clients_.cend(); ++it)
        if (it->framer.deadline() >= 0 && it->framer.deadline() <= now)
            due.append(it.key());
    for (ClientId connection : due) {
        const auto state = clients_.find(connection);
        if (state != clients_.end())
            take(connection, state->framer.timeReached(now));
    }
    armTimer();
}

void OpcWriteBuffer::take(ClientId connection, const QList<OpcClientFramer::Item>& items)
{
    QList<Kept> taken;
    for (const OpcClientFramer::Item& item : items) {
        // Looked up again for each item: logging calls out.
        const auto state = clients_.find(connection);
        if (state == clients_.end())
            break;
        if (item.kind == OpcClientFramer::Item::Unended) {
            if (hooks_.log)
                hooks_.log(QStringLiteral("OPC连接断开,未结束的命令不执行: ") + item.command.id);
            continue;
        }
        if (item.kind == OpcClientFramer::Item::Refused) {
            if (!std::exchange(state->refusedLong, true) && hooks_.log)
                hooks_.log(QStringLiteral("OPC命令超出长度上限,已拒绝: ") + item.command.id);
            continue;
        }
        if (!budget_.take(state->source)) {
            if (!std::exchange(state->refusedFull, true) && hooks_.log)
                hooks_.log(QStringLiteral("OPC命令等待执行已达上限,已拒绝: ") + item.command.id);
            continue;
        }
        state->refusedLong = state->refusedFull = false;
        taken.append({state->source, item.command});
    }
    if (taken.isEmpty())
        return;
    // Behind commands still kept, commands wait their turn.
    if (!kept_.isEmpty() || !store(taken))
        kept_ += taken;
}

int OpcWriteBuffer::finish()
{
    // What each connection sent ends as its close would end it; the
    // connections stay (the program may go on a moment).
    for (ClientId connection : clients_.keys()) {
        const auto state = clients_.find(connection);
        if (state != clients_.end())
            take(connection, state->framer.end(false));
    }
    timer_->stop();
    if (kept_.isEmpty() || store(kept_)) {
        kept_.clear();
        return 0;
    }
    const QList<Kept> lost = std::exchange(kept_, {});
    if (hooks_.log) {
        hooks_.log(QStringLiteral("数据库被锁定,%1条OPC命令未能写入,不执行").arg(lost.size()));
        for (const Kept& kept : lost)
            hooks_.log(QStringLiteral("未执行的OPC命令: ") + kept.command.id + QLatin1Char('.') + kept.command.action);
    }
    for (const Kept& kept : lost)
        budget_.release(kept.source);
    return int(lost.size());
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
            budget_.release(kept.source);
        if (hooks_.reportError)
            hooks_.reportError(errorText(e));
        return true;
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        forget(keys[i]); // the key of a row deleted by someone else may come again
        stored_[keys[i]] = commands[i].source;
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
    const SourceId source = row->second;
    budget_.release(source);
    stored_.erase(row);
    dropSourceIfIdle(source);
}

QList<qint64> OpcWriteBuffer::turn(const QList<qint64>& others)
{
    // One queue per client in the order they first came (their IDs grow),
    // connected or not, and one for the others' rows; each in the order of
    // its rows, none longer than a tick takes.
    std::map<SourceId, std::deque<qint64>> ofClient;
    for (const auto& [key, source] : stored_) {
        std::deque<qint64>& queue = ofClient[source];
        if (queue.size() < size_t(MaxRowsPerTick))
            queue.push_back(key);
    }
    std::vector<std::deque<qint64>*> queues;
    for (auto& [source, queue] : ofClient)
        queues.push_back(&queue);
    std::deque<qint64> ofOthers(others.begin(), others.end());
    if (!ofOthers.empty())
        queues.push_back(&ofOthers);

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
