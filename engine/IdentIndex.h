#pragma once
#include <QByteArrayView>
#include <cstdint>
#include <functional>
#include <vector>

class TDTUChannel;

// The channels by their LinkIdent, for the identity check of a login: a
// table of channel pointers only (open addressing, linear probing), each
// found again through its own LinkIdent. A channel is in it while its
// LinkIdent is not empty; take it out before its LinkIdent changes. Loop
// thread.
class IdentIndex {
public:
    void insert(TDTUChannel* channel);
    void erase(const TDTUChannel* channel);
    // Calls `fn` for every channel whose LinkIdent is `ident`.
    void forEach(QByteArrayView ident, const std::function<void(TDTUChannel*)>& fn) const;
    size_t size() const { return count_; }

private:
    size_t home(QByteArrayView ident) const;
    void grow();

    std::vector<TDTUChannel*> slots_; // a power of two, at most three quarters full
    size_t count_ = 0;
};
