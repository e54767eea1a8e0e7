#pragma once
// What the masking of a device's bytes must keep to, however the bytes are
// cut into the lines that show them.
#include "dialogs/framework/ParamProtocol.h"
#include "dialogs/framework/ReplyMask.h"

#include <QByteArrayView>
#include <QList>
#include <algorithm>
#include <memory>
#include <vector>

namespace quorifuzz {

// `bytes` whole, and cut at `cuts` (in order, within the bytes) into pieces,
// each line masked on its own in a buffer of its exact size. The fault
// found, or nullptr: a span outside its line, out of order, empty or over
// another; more than two steps a byte, or the clear test asked more than
// once per record (counted from outside); and, with no id clear, any byte
// shown but a read reply's head.
inline const char* LinesKeepTheMask(const ParamProtocol& protocol, QByteArrayView bytes, QList<qsizetype> cuts)
{
    const ReplyLayout layout = protocol.replyLayout();
    const qsizetype recordHead = 2 + layout.idWidth;
    cuts.prepend(0);
    cuts.append(bytes.size());
    QList<QByteArrayView> lines = {bytes};
    std::vector<std::unique_ptr<char[]>> copies;
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        const qsizetype size = cuts[i + 1] - cuts[i];
        copies.push_back(std::unique_ptr<char[]>(new char[size_t(std::max<qsizetype>(size, 1))]));
        std::copy_n(bytes.data() + cuts[i], size, copies.back().get());
        lines << QByteArrayView(copies.back().get(), size);
    }
    for (const QByteArrayView line : lines) {
        qint64 asked = 0;
        const ReplyMask every(layout, [&asked](int) {
            ++asked;
            return true;
        });
        qint64 steps = 0;
        qsizetype end = 0;
        for (const HiddenBytes& h : every.hidden(line, &steps)) {
            if (h.at < end || h.size <= 0 || h.at + h.size > line.size())
                return "a hidden span lies outside its line or over another";
            end = h.at + h.size;
        }
        if (steps > 2 * std::max<qsizetype>(line.size(), 1))
            return "the masking took more than two steps a byte";
        if (asked > line.size() / recordHead + 1)
            return "the clear test was asked more than once a record";
        // Nothing clear: only heads show.
        const QList<HiddenBytes> none = ReplyMask(layout, [](int) { return false; }).hidden(line);
        qsizetype at = 0;
        for (qsizetype i = 0; i <= none.size(); ++i) {
            const qsizetype shownEnd = i < none.size() ? none[i].at : line.size();
            const QByteArrayView shown = line.sliced(at, shownEnd - at);
            if (!shown.isEmpty()) {
                const bool packetHead = layout.carrier == ReplyLayout::Carrier::Packet && at == 0
                                        && shown == QByteArrayView(layout.head);
                bool frameHeads = layout.carrier == ReplyLayout::Carrier::Frame && shown.size() % 6 == 0;
                for (qsizetype f = 0; frameHeads && f < shown.size(); f += 6)
                    frameHeads = quint8(shown[f]) == 0xAA && quint8(shown[f + 1]) == 0x55 && quint8(shown[f + 4]) == 0xE0
                                 && quint8(shown[f + 5]) == 0x00;
                if (!packetHead && !frameHeads)
                    return "with no id clear, a byte shows that is no read reply's head";
            }
            if (i < none.size())
                at = none[i].at + none[i].size;
        }
    }
    return nullptr;
}

} // namespace quorifuzz
