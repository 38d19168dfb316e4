// lumivex_verify: holds every fast transform of the engine to its plain form
// on the machine it runs on, over the whole input domain, and prints what it
// checked. The fast forms read tables built from this machine's own libm, so
// a device integrator runs this once per new libm (Android: push and run it
// with adb). It needs nothing beyond libc (threads included) and libm, not
// even a C++ library, so that it builds wherever the engine does.
//
//   lumivex_verify [--stride N] [--threads N]
//
// --stride N checks every N-th float bit pattern (default 1: all 2^32) plus
// the neighbourhood of every code threshold; exit status 0 when nothing
// differs, 1 otherwise.
#include <pthread.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lut/colour_encoding.h"
#include "lut/encode_table.h"
#include "lut/lut_tables.h"
#include "lut/srgb_decode.h"

// The engine logs through liblog; nothing here needs the lines.
extern "C" int __android_log_print(int, const char*, const char*, ...) { return 1; }

namespace {

using namespace lumivex;

LutTables gTables;

struct Counts {
    uint64_t checked = 0;
    uint64_t mismatches = 0;
    uint64_t fallbacks = 0;  // decode: values the platform's pow decided near a rounding boundary
    uint64_t outside = 0;    // decode: values beyond the table's range (above about 10^12, +inf)
};

void report(const char* what, uint32_t bits, uint32_t fast, uint32_t plain) {
    std::printf("MISMATCH %s at 0x%08x: fast 0x%08x, plain 0x%08x\n", what, bits, fast, plain);
}

// One pattern through every per-value transform; counts into c[0..2].
void checkPattern(uint32_t bits, Counts c[3]) {
    const float v = std::bit_cast<float>(bits);
    c[0].checked++;
    const uint32_t codeFast = encodeLinear(gTables.encode, v);
    const uint32_t codePlain = encodeLinearPlain(v);
    if (codeFast != codePlain) {
        if (c[0].mismatches++ < 5) report("encode", bits, codeFast, codePlain);
    }
    c[1].checked++;
    float byTable;
    if (!srgbToLinearByTable(gTables.decode, v, byTable)) (v > 1.0e12f ? c[1].outside : c[1].fallbacks)++;
    const uint32_t linFast = std::bit_cast<uint32_t>(srgbToLinearFast(gTables.decode, v));
    const uint32_t linPlain = std::bit_cast<uint32_t>(srgbToLinear(v));
    if (linFast != linPlain) {
        if (c[1].mismatches++ < 5) report("decode", bits, linFast, linPlain);
    }
    c[2].checked++;
    const uint32_t qFast = quantiseCodeFast(v);
    const uint32_t qPlain = quantiseCode(v);
    if (qFast != qPlain) {
        if (c[2].mismatches++ < 5) report("quantise", bits, qFast, qPlain);
    }
}

constexpr unsigned kMaxThreads = 256;

struct Slice {
    unsigned first;
    unsigned count;
    uint64_t stride;
    Counts counts[3];
};

void* sweep(void* arg) {
    Slice& s = *static_cast<Slice*>(arg);
    for (uint64_t x = uint64_t{s.first} * s.stride; x <= 0xFFFFFFFFull; x += uint64_t{s.count} * s.stride) {
        checkPattern(static_cast<uint32_t>(x), s.counts);
    }
    return nullptr;
}

Slice gSlices[kMaxThreads];
pthread_t gThreads[kMaxThreads];

}  // namespace

int main(int argc, char** argv) {
    uint64_t stride = 1;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    unsigned threads = online > 0 ? static_cast<unsigned>(online) : 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stride") == 0 && i + 1 < argc) {
            stride = std::strtoull(argv[++i], nullptr, 0);
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 0));
        } else {
            std::fprintf(stderr, "usage: lumivex_verify [--stride N] [--threads N]\n");
            return 2;
        }
    }
    if (stride == 0) stride = 1;
    if (threads == 0) threads = 1;
    if (threads > kMaxThreads) threads = kMaxThreads;

    if (!buildLutTables(gTables)) {
        std::printf("the encode table cannot be built on this machine: the engine runs its plain transforms\n");
        return 1;
    }

    unsigned started = 0;
    for (unsigned w = 0; w < threads; ++w) {
        gSlices[w] = Slice{w, threads, stride, {}};
        if (pthread_create(&gThreads[w], nullptr, sweep, &gSlices[w]) != 0) break;
        ++started;
    }
    if (started != threads) {
        // Fewer threads than asked for: the rest of the patterns on this one.
        for (unsigned w = started; w < threads; ++w) sweep(&gSlices[w]);
    }
    for (unsigned w = 0; w < started; ++w) pthread_join(gThreads[w], nullptr);

    Counts total[3];
    for (unsigned w = 0; w < threads; ++w) {
        for (int k = 0; k < 3; ++k) {
            total[k].checked += gSlices[w].counts[k].checked;
            total[k].mismatches += gSlices[w].counts[k].mismatches;
            total[k].fallbacks += gSlices[w].counts[k].fallbacks;
            total[k].outside += gSlices[w].counts[k].outside;
        }
    }
    // Both sides of every code threshold, of either sign.
    for (uint32_t code = 1; code <= 1023; ++code) {
        const uint32_t t = gTables.encode.threshold[code];
        for (uint32_t d = 0; d <= 64; ++d) {
            checkPattern(t - d, total);
            checkPattern(t + d, total);
            checkPattern((t - d) | 0x80000000u, total);
        }
    }

    const char* names[3] = {"encode (linear to 10-bit code)", "decode (sRGB to linear)", "quantise (pass-through)"};
    uint64_t mismatches = 0;
    std::printf("lumivex_verify: every %llu-th float bit pattern and every code threshold's neighbourhood\n",
                static_cast<unsigned long long>(stride));
    for (int k = 0; k < 3; ++k) {
        std::printf("  %-32s checked %llu, mismatches %llu", names[k],
                    static_cast<unsigned long long>(total[k].checked),
                    static_cast<unsigned long long>(total[k].mismatches));
        if (k == 1) {
            std::printf(", taken by the platform's pow: %llu near a rounding boundary, %llu beyond the table",
                        static_cast<unsigned long long>(total[k].fallbacks),
                        static_cast<unsigned long long>(total[k].outside));
        }
        std::printf("\n");
        mismatches += total[k].mismatches;
    }
    std::printf("%s\n", mismatches == 0 ? "lumivex_verify: all equal" : "lumivex_verify: MISMATCHES");
    return mismatches == 0 ? 0 : 1;
}
