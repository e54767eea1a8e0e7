#pragma once
// A reply that comes in two pieces, as a line or a wait cuts it, must hide
// in its pieces at least what it hides whole.
#include "dialogs/framework/ParamProtocol.h"

#include <QByteArrayView>
#include <QList>
#include <algorithm>
#include <memory>
#include <utility>

namespace quorifuzz {

// `reply` cut at `cut` and given piece by piece, each in a buffer of its
// exact size, to a fresh IncomingSecrets (every parameter a secret). The
// fault found, or nullptr: a span outside its piece, or a byte the whole
// reply's walk hides that its piece shows (for a reply within the reach of
// IncomingSecrets; a longer one is followed only that far).
inline const char* PiecesHideWhatTheWholeHides(const ParamProtocol& protocol, QByteArrayView reply, qsizetype cut)
{
    const auto everySecret = [](int) { return true; };
    QList<bool> shown(reply.size(), true);
    IncomingSecrets incoming;
    for (const auto& [at, size] : {std::pair{qsizetype(0), cut}, std::pair{cut, reply.size() - cut}}) {
        const std::unique_ptr<char[]> piece(new char[size_t(std::max<qsizetype>(size, 1))]);
        std::copy_n(reply.data() + at, size, piece.get());
        for (const HiddenBytes& h : incoming.next(protocol, QByteArrayView(piece.get(), size), everySecret)) {
            if (h.at < 0 || h.size < 0 || h.at + h.size > size)
                return "a hidden span lies outside its piece";
            std::fill_n(shown.begin() + at + h.at, h.size, false);
        }
    }
    if (reply.size() > IncomingSecrets::Reach)
        return nullptr;
    for (const HiddenBytes& h : protocol.secretBytesOfReply(reply, everySecret))
        if (std::any_of(shown.begin() + h.at, shown.begin() + h.at + h.size, [](bool s) { return s; }))
            return "a byte hidden in the whole reply is shown in its piece";
    return nullptr;
}

} // namespace quorifuzz
