#pragma once
// What a source's masking must keep to, however its bytes are cut into
// pieces.
#include "dialogs/framework/IncomingSecrets.h"
#include "dialogs/framework/ParamProtocol.h"

#include <QByteArrayView>
#include <QList>
#include <algorithm>
#include <memory>

namespace quorifuzz {

// `bytes` cut at `cuts` (in order, within the bytes) and given piece by
// piece, each in a buffer of its exact size, to a fresh IncomingSecrets
// (every parameter a secret). The fault found, or nullptr: a span outside
// its piece, out of order or marking a byte twice, more than
// SourceWalkSteps steps a byte, or, where the protocol's walks do not
// depend on where pieces end (the serial frames), a byte hidden in the
// pieces that the whole hides not, or the other way round.
inline const char* PiecesKeepTheWalk(const ParamProtocol& protocol, QByteArrayView bytes, QList<qsizetype> cuts)
{
    const auto everySecret = [](int) { return true; };
    const ReplyLayout layout = protocol.replyLayout();
    cuts.prepend(0);
    cuts.append(bytes.size());
    QList<bool> hidden(bytes.size(), false);
    IncomingSecrets source;
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        const qsizetype at = cuts[i];
        const qsizetype size = cuts[i + 1] - at;
        const std::unique_ptr<char[]> piece(new char[size_t(std::max<qsizetype>(size, 1))]);
        std::copy_n(bytes.data() + at, size, piece.get());
        qsizetype end = 0;
        for (const HiddenBytes& h : source.next(QByteArrayView(piece.get(), size), layout, everySecret).hidden) {
            if (h.at < end || h.size <= 0 || h.at + h.size > size)
                return "a hidden span lies outside its piece or over another";
            end = h.at + h.size;
            std::fill_n(hidden.begin() + at + h.at, h.size, true);
        }
    }
    if (source.steps() > SourceWalkSteps * std::max<qsizetype>(bytes.size(), 1))
        return "the walk took more than two steps a byte";
    if (layout.carrier != ReplyLayout::Carrier::Frame)
        return nullptr;
    IncomingSecrets whole;
    QList<bool> wholeHidden(bytes.size(), false);
    for (const HiddenBytes& h : whole.next(bytes, layout, everySecret).hidden)
        std::fill_n(wholeHidden.begin() + h.at, h.size, true);
    if (hidden != wholeHidden)
        return "the pieces hide other bytes than the whole";
    return nullptr;
}

} // namespace quorifuzz
