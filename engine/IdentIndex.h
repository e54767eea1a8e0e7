#pragma once
#include "engine/ProbedTable.h"

#include <QByteArrayView>
#include <functional>

class TDTUChannel;

// The channels by their LinkIdent, for the identity check of a login: a
// table of channel pointers only, each found again through its own
// LinkIdent. A channel is in it while its LinkIdent is not empty; take it
// out before its LinkIdent changes. Loop thread.
class IdentIndex {
public:
    IdentIndex();
    void insert(TDTUChannel* channel) { table_.insert(channel); }
    void erase(const TDTUChannel* channel);
    // Calls `fn` for every channel whose LinkIdent is `ident`.
    void forEach(QByteArrayView ident, const std::function<void(TDTUChannel*)>& fn) const;
    size_t size() const { return table_.size(); }

private:
    // The hash seed is taken once: a host may change Qt's global seed
    // while entries hashed with the old one are in the table.
    struct Traits {
        size_t seed = 0;
        static bool isEmpty(const TDTUChannel* c) { return !c; }
        size_t hash(const TDTUChannel* c) const;
    };
    size_t hashOf(QByteArrayView ident) const;

    size_t seed_;
    ProbedTable<TDTUChannel*, Traits> table_;
};
