#pragma once
#include "engine/ProbedTable.h"

#include <QByteArrayView>
#include <cstdint>

class TDTUChannel;

// The registered DTUs by ID, beside the sorted list that owns them: one
// look-up costs a hash and, mostly, one probe, whatever the size of the
// fleet. Registered IDs are exactly 8 bytes, which are the key themselves,
// so a probe never touches a channel. Loop thread (or under the engine
// Lock).
class ChannelIndex {
public:
    // The channel of that ID, or null.
    TDTUChannel* find(QByteArrayView id) const;
    // Adds a channel whose 8-byte ID is not in the index yet.
    void insert(TDTUChannel* channel);
    void erase(const TDTUChannel* channel);
    void clear() { table_.clear(); }
    size_t size() const { return table_.size(); }

private:
    struct Slot {
        uint64_t key = 0;
        TDTUChannel* channel = nullptr; // null: empty
    };
    struct Traits {
        static bool isEmpty(const Slot& s) { return !s.channel; }
        static size_t hash(const Slot& s) { return hashOf(s.key); }
    };
    static bool keyOf(QByteArrayView id, uint64_t& key);
    static size_t hashOf(uint64_t key);

    ProbedTable<Slot, Traits> table_;
};
