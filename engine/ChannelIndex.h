#pragma once
#include <QByteArrayView>
#include <cstdint>
#include <vector>

class TDTUChannel;

// The registered DTUs by ID, beside the sorted list that owns them: one
// look-up costs a hash and, mostly, one probe, whatever the size of the
// fleet. Registered IDs are exactly 8 bytes, which are the key themselves,
// so a probe never touches a channel. Open addressing with linear probing.
// Loop thread (or under the engine Lock).
class ChannelIndex {
public:
    // The channel of that ID, or null.
    TDTUChannel* find(QByteArrayView id) const;
    // Adds a channel whose 8-byte ID is not in the index yet.
    void insert(TDTUChannel* channel);
    void erase(const TDTUChannel* channel);
    void clear();
    size_t size() const { return count_; }

private:
    struct Slot {
        uint64_t key = 0;
        TDTUChannel* channel = nullptr; // null: empty
    };
    static bool keyOf(QByteArrayView id, uint64_t& key);
    size_t home(uint64_t key) const;
    void grow();

    std::vector<Slot> slots_; // a power of two, at most three quarters full
    size_t count_ = 0;
};
