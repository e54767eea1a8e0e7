#pragma once
#include <cstddef>
#include <vector>

// A hash table of slots with open addressing and linear probing: a power
// of two of slots, at most three quarters full; an erase moves back the
// entries behind the hole that may live there, so no probe stops short.
// `Traits` gives `bool isEmpty(const Slot&)` and `size_t hash(const Slot&)`
// (static, or of the traits object the table keeps); a default Slot is
// empty.
template <class Slot, class Traits>
class ProbedTable {
public:
    explicit ProbedTable(Traits traits = Traits()) : traits_(traits) {}

    size_t size() const { return count_; }
    void clear()
    {
        slots_.clear();
        count_ = 0;
    }

    void insert(const Slot& slot)
    {
        if ((count_ + 1) * 4 > slots_.size() * 3)
            grow();
        size_t i = home(traits_.hash(slot));
        while (!traits_.isEmpty(slots_[i]))
            i = next(i);
        slots_[i] = slot;
        ++count_;
    }

    // Walks the run of slots from the home of `hash` until `stop` says yes
    // (that slot is returned) or an empty slot ends it (null).
    template <class Stop>
    const Slot* probe(size_t hash, Stop&& stop) const
    {
        if (slots_.empty())
            return nullptr;
        for (size_t i = home(hash); !traits_.isEmpty(slots_[i]); i = next(i))
            if (stop(slots_[i]))
                return &slots_[i];
        return nullptr;
    }

    // Erases the slot of the run from the home of `hash` that `isIt` names.
    template <class Match>
    void erase(size_t hash, Match&& isIt)
    {
        if (slots_.empty())
            return;
        size_t hole = home(hash);
        while (!isIt(slots_[hole])) {
            if (traits_.isEmpty(slots_[hole]))
                return;
            hole = next(hole);
        }
        for (size_t i = next(hole); !traits_.isEmpty(slots_[i]); i = next(i)) {
            const size_t want = home(traits_.hash(slots_[i]));
            const bool between = hole <= i ? (want > hole && want <= i) : (want > hole || want <= i);
            if (!between) {
                slots_[hole] = slots_[i];
                hole = i;
            }
        }
        slots_[hole] = Slot{};
        --count_;
    }

private:
    size_t home(size_t hash) const { return hash & (slots_.size() - 1); }
    size_t next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

    void grow()
    {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        count_ = 0;
        for (const Slot& s : old)
            if (!traits_.isEmpty(s))
                insert(s);
    }

    Traits traits_;
    std::vector<Slot> slots_;
    size_t count_ = 0;
};
