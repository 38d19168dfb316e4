#include "lut/encode_table.h"

#include <bit>
#include <cmath>

#include "lut/colour_encoding.h"

namespace lumivex {
namespace {

constexpr uint32_t kOneBits = kEncodeOneBits;
constexpr uint32_t kMaxCode = 1023u;

uint32_t codeAt(uint32_t bits) { return encodeLinearPlain(std::bit_cast<float>(bits)); }

// Smallest pattern in (low, kOneBits] whose code reaches c, given that the code
// at low is below c. Gallops up from a guess, then bisects.
uint32_t findThreshold(uint32_t c, uint32_t low, uint32_t guess) {
    uint32_t lo = low;  // code(lo) < c
    uint32_t hi = kOneBits;  // code(hi) >= c
    if (guess > lo && guess < hi) {
        if (codeAt(guess) >= c) {
            hi = guess;
            for (uint32_t step = 1; hi - lo > step; step *= 2) {
                if (codeAt(hi - step) < c) {
                    lo = hi - step;
                    break;
                }
                hi -= step;
            }
        } else {
            lo = guess;
            for (uint32_t step = 1; hi - lo > step; step *= 2) {
                if (codeAt(lo + step) >= c) {
                    hi = lo + step;
                    break;
                }
                lo += step;
            }
        }
    }
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (codeAt(mid) >= c) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return hi;
}

// Where the code c is expected to begin: the inverse of the encode, only a
// starting point for the search.
uint32_t guessThreshold(uint32_t c) {
    const double s = static_cast<double>(c) / 1023.0;
    const double linear = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    return std::bit_cast<uint32_t>(static_cast<float>(linear));
}

}  // namespace

uint32_t encodeLinearPlain(float v) { return quantiseCode(linearToSrgb(v)); }

bool buildEncodeTable(EncodeTable& table) {
    table.threshold[0] = 0;
    uint32_t below = 0;  // +0.0f has code 0
    for (uint32_t c = 1; c <= kMaxCode; ++c) {
        const uint32_t t = findThreshold(c, below, guessThreshold(c));
        table.threshold[c] = t;
        below = t - 1;
    }
    table.threshold[kMaxCode + 1] = 0xFFFFFFFFu;
    table.threshold[kMaxCode + 2] = 0xFFFFFFFFu;

    const uint32_t maxBuckets = sizeof table.bucketCode / sizeof table.bucketCode[0];
    for (uint32_t shift = 12;; ++shift) {
        if (shift > 23) return false;
        const uint32_t first = table.threshold[1] >> shift;
        const uint32_t count = (kOneBits >> shift) - first + 1;
        if (count <= maxBuckets) {
            table.bucketShift = shift;
            table.firstBucket = first;
            table.bucketCount = count;
            break;
        }
    }
    uint32_t code = 0;
    for (uint32_t k = 0; k < table.bucketCount; ++k) {
        const uint32_t start = (table.firstBucket + k) << table.bucketShift;
        while (code < kMaxCode && table.threshold[code + 1] <= start) ++code;
        table.bucketCode[k] = static_cast<uint16_t>(code);
    }
    // A bucket's patterns lie at most as many codes above its bucketCode as
    // thresholds fall inside it, past its first pattern. The thresholds rise,
    // so those of one bucket follow each other.
    const uint32_t inside = (uint32_t{1} << table.bucketShift) - 1;
    uint32_t runBucket = 0;
    uint32_t run = 0;
    table.maxBucketSteps = 0;
    for (uint32_t c = 1; c <= kMaxCode; ++c) {
        const uint32_t t = table.threshold[c];
        if ((t & inside) == 0) continue;
        if (run == 0 || t >> table.bucketShift != runBucket) {
            runBucket = t >> table.bucketShift;
            run = 0;
        }
        ++run;
        if (run > table.maxBucketSteps) table.maxBucketSteps = run;
    }
    return true;
}

}  // namespace lumivex
