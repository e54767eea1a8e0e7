/*
 * Keeps a log-linear histogram: each value below 64 gets its own bucket, and each higher power of
 * two is cut into 32 equal sub-buckets. percentile walks the cumulative counts and reports a
 * bucket's lower bound, capped at the largest sample.
 */
#include "bench/common/DelayHistogram.h"

#include <algorithm>

namespace bench {

// For v = 100, the exponent is 6 and sub = (100 >> 1) & 31 = 18, so the bucket is 64 + 0 + 18 =
// 82. lowerBoundOf(82) gives (32 + 18) << 1 = 100, and 101 lands in the same bucket.
int DelayHistogram::bucketOf(uint64_t v)
{
    if (v < uint64_t(kExact))
        return int(v);
    const int exponent = 63 - __builtin_clzll(v); // >= 6
    const int sub = int((v >> (exponent - 5)) & (kPerOctave - 1));
    return std::min(kExact + (exponent - 6) * kPerOctave + sub, int(kExact + kOctaves * kPerOctave) - 1);
}

uint64_t DelayHistogram::lowerBoundOf(int bucket)
{
    if (bucket < kExact)
        return uint64_t(bucket);
    const int exponent = (bucket - kExact) / kPerOctave + 6;
    const int sub = (bucket - kExact) % kPerOctave;
    return uint64_t(kPerOctave + sub) << (exponent - 5);
}

void DelayHistogram::add(int64_t micros)
{
    // Negative delays are recorded as 0.
    const uint64_t v = micros < 0 ? 0 : uint64_t(micros);
    ++buckets_[size_t(bucketOf(v))];
    ++count_;
    max_ = std::max(max_, int64_t(v));
}

void DelayHistogram::clear()
{
    buckets_.fill(0);
    count_ = 0;
    max_ = 0;
}

int64_t DelayHistogram::percentile(double fraction) const
{
    if (count_ == 0)
        return 0;
    const auto rank = uint64_t(fraction * double(count_ - 1)) + 1;
    uint64_t seen = 0;
    for (size_t b = 0; b < buckets_.size(); ++b) {
        seen += buckets_[b];
        if (seen >= rank)
            return std::min(int64_t(lowerBoundOf(int(b))), max_);
    }
    return max_;
}

} // namespace bench
