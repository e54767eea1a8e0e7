#pragma once
#include <array>
#include <cstdint>

namespace bench {

// Delays in microseconds, kept in buckets of about 3 % width so that a run
// of millions of packets costs a fixed, small table.
class DelayHistogram {
public:
    void add(int64_t micros);
    void clear();
    uint64_t count() const { return count_; }
    // The delay below which `fraction` (0..1) of the samples lie; 0 when empty.
    int64_t percentile(double fraction) const;
    int64_t max() const { return max_; }

private:
    static constexpr int kExact = 64;     // 0..63 µs kept exactly
    static constexpr int kPerOctave = 32; // sub-buckets per power of two above
    static constexpr int kOctaves = 58;
    static int bucketOf(uint64_t v);
    static uint64_t lowerBoundOf(int bucket);

    std::array<uint64_t, kExact + kOctaves * kPerOctave> buckets_{};
    uint64_t count_ = 0;
    int64_t max_ = 0;
};

} // namespace bench
