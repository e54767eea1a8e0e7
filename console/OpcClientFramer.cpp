/*
 * Classifies one client by its first reads and passes its bytes to OpcCommandReader either as
 * lines or as whole reads. read makes the decision; timeReached ends the undecided state after a
 * pause; end flushes what remains. held_ stores undecided reads and heldBytes_ their total, which
 * joinedHeld and takeHeld reset.
 */
#include "console/OpcClientFramer.h"

#include <utility>

namespace {

bool hasLineEnd(QByteArrayView bytes)
{
    return bytes.contains('\r') || bytes.contains('\n');
}

} // namespace

QByteArray OpcClientFramer::joinedHeld()
{
    QByteArray joined;
    joined.reserve(heldBytes_);
    for (const QByteArray& read : std::exchange(held_, {}))
        joined += read;
    heldBytes_ = 0;
    return joined;
}

QList<OpcClientFramer::Item> OpcClientFramer::takeHeld()
{
    QList<Item> items;
    for (const QByteArray& read : std::exchange(held_, {}))
        items += OpcCommandReader::whole(read);
    heldBytes_ = 0;
    return items;
}

QList<OpcClientFramer::Item> OpcClientFramer::read(QByteArrayView bytes, qint64 nowMs)
{
    if (bytes.isEmpty())
        return {};
    lastRead_ = nowMs;
    if (kind_ == Kind::Lines)
        return reader_.read(bytes);
    // A line end switches even a Reads client to Lines; its held_ is empty then. Holding past
    // MaxHeldBytes makes the held bytes a line start, which the reader refuses once it passes
    // MaxOpcCommandBytes.
    if (hasLineEnd(bytes) || (kind_ == Kind::Undecided && heldBytes_ + bytes.size() > MaxHeldBytes)) {
        // What it held is the beginning of its first line.
        kind_ = Kind::Lines;
        QList<Item> items = reader_.read(joinedHeld());
        items += reader_.read(bytes);
        return items;
    }
    if (kind_ == Kind::Reads)
        return OpcCommandReader::whole(bytes);
    held_.append(bytes.toByteArray());
    heldBytes_ += bytes.size();
    return {};
}

qint64 OpcClientFramer::deadline() const
{
    // lastRead_ moves with every read, so the pause counts from the latest read.
    return held_.isEmpty() ? -1 : lastRead_ + PauseMs;
}

QList<OpcClientFramer::Item> OpcClientFramer::timeReached(qint64 nowMs)
{
    if (held_.isEmpty() || nowMs < deadline())
        return {};
    // From now on each read is one command until a read brings a line end.
    kind_ = Kind::Reads;
    return takeHeld();
}

QList<OpcClientFramer::Item> OpcClientFramer::end(bool reset)
{
    // The reader holds bytes only for a Lines client; held_ only while Undecided.
    QList<Item> items = reader_.end();
    if (held_.isEmpty())
        return items;
    // An orderly end treats the held reads as a pause would, each one a command.
    if (!reset)
        return takeHeld();
    // Cut off: whether they were commands is not known.
    items.append(OpcCommandReader::unended(joinedHeld()));
    return items;
}
