// lumivex_verify: holds every transform by table of the engine to its plain
// form on the machine it runs on, over the whole input domain, and prints
// what it checked; every block decode and block encode of this build runs
// where the processor has its level, and the report names those it skipped. They read tables built from
// this machine's own libm, so a device integrator runs this once per new libm
// (Android: push and run it with adb). It needs nothing beyond libc (threads included) and libm, not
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
#include <span>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lut/colour_encoding.h"
#include "lut/encode_block.h"
#include "lut/encode_table.h"
#include "lut/lut_tables.h"
#include "lut/srgb_decode.h"
#include "lut/srgb_decode_block.h"
#include "platform/kernel_level.h"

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

// What is checked, one line of the report each: the per-value transforms,
// then each block decode and each block encode of this build but the plain
// ones, which see each pattern in one lane of a run of consecutive patterns.
enum Check { kEncode, kDecode, kQuantise, kFirstBlockDecode };
constexpr int kMaxBlockDecodes = 8;
constexpr int kMaxBlockEncodes = 4;
constexpr int kFirstBlockEncode = kFirstBlockDecode + kMaxBlockDecodes;
constexpr int kChecks = kFirstBlockEncode + kMaxBlockEncodes;

std::span<const KernelForm<DecodeBlockFn>> gBlockDecodes;  // this build's forms past the plain one
bool gBlockDecodeRuns[kMaxBlockDecodes] = {};
std::span<const KernelForm<EncodeBlockFn>> gBlockEncodes;  // likewise
bool gBlockEncodeRuns[kMaxBlockEncodes] = {};

void report(const char* what, uint32_t bits, uint32_t formed, uint32_t plain) {
    std::printf("MISMATCH %s at 0x%08x: form 0x%08x, plain 0x%08x\n", what, bits, formed, plain);
}

void compareDecode(Counts& c, const char* what, uint32_t bits, float formed, uint32_t plain) {
    c.checked++;
    const uint32_t f = std::bit_cast<uint32_t>(formed);
    if (f != plain) {
        if (c.mismatches++ < 5) report(what, bits, f, plain);
    }
}

void compareCode(Counts& c, const char* what, uint32_t bits, uint32_t formed, uint32_t plain) {
    c.checked++;
    if (formed != plain) {
        if (c.mismatches++ < 5) report(what, bits, formed, plain);
    }
}

// One pattern through every per-value transform, and the block decodes' and
// block encodes' results for it.
void checkPattern(uint32_t bits, const float blockResult[kMaxBlockDecodes],
                  const uint32_t blockCode[kMaxBlockEncodes], Counts c[kChecks]) {
    const float v = std::bit_cast<float>(bits);
    const uint32_t codePlain = encodeLinearPlain(v);
    compareCode(c[kEncode], "encode", bits, encodeLinear(gTables.encode, v), codePlain);
    for (size_t f = 0; f < gBlockEncodes.size(); ++f) {
        if (!gBlockEncodeRuns[f]) continue;
        compareCode(c[kFirstBlockEncode + f], gBlockEncodes[f].name, bits, blockCode[f], codePlain);
    }
    float byTable;
    if (!srgbToLinearIfCertain(gTables.decode, v, byTable)) (v > 1.0e12f ? c[kDecode].outside : c[kDecode].fallbacks)++;
    const uint32_t linPlain = std::bit_cast<uint32_t>(srgbToLinear(v));
    compareDecode(c[kDecode], "decode", bits, srgbToLinearByTable(gTables.decode, v), linPlain);
    for (size_t f = 0; f < gBlockDecodes.size(); ++f) {
        if (!gBlockDecodeRuns[f]) continue;
        compareDecode(c[kFirstBlockDecode + f], gBlockDecodes[f].name, bits, blockResult[f], linPlain);
    }
    compareCode(c[kQuantise], "quantise", bits, quantiseCodeBranchless(v), quantiseCode(v));
}

// Patterns gathered into runs for the block decodes, then checked one by one.
struct Run {
    static constexpr int kLength = 64;
    uint32_t bits[kLength];
    int count = 0;
};

void checkRun(Run& run, Counts c[kChecks]) {
    float in[Run::kLength];
    float out[kMaxBlockDecodes][Run::kLength] = {};
    std::memcpy(in, run.bits, sizeof(float) * run.count);
    uint32_t codes[kMaxBlockEncodes][Run::kLength] = {};
    for (size_t f = 0; f < gBlockDecodes.size(); ++f) {
        if (gBlockDecodeRuns[f]) gBlockDecodes[f].run(gTables.decode, in, out[f], run.count);
    }
    for (size_t f = 0; f < gBlockEncodes.size(); ++f) {
        if (gBlockEncodeRuns[f]) gBlockEncodes[f].run(gTables.encode, in, codes[f], run.count);
    }
    for (int k = 0; k < run.count; ++k) {
        float lanes[kMaxBlockDecodes];
        for (int f = 0; f < kMaxBlockDecodes; ++f) lanes[f] = out[f][k];
        uint32_t codeLanes[kMaxBlockEncodes];
        for (int f = 0; f < kMaxBlockEncodes; ++f) codeLanes[f] = codes[f][k];
        checkPattern(run.bits[k], lanes, codeLanes, c);
    }
    run.count = 0;
}

void addPattern(Run& run, uint32_t bits, Counts c[kChecks]) {
    run.bits[run.count++] = bits;
    if (run.count == Run::kLength) checkRun(run, c);
}

constexpr unsigned kMaxThreads = 256;

struct Slice {
    unsigned first;
    unsigned count;
    uint64_t stride;
    Counts counts[kChecks];
};

void* sweep(void* arg) {
    Slice& s = *static_cast<Slice*>(arg);
    Run run;
    // Runs of consecutive patterns, so that the block decodes meet them side by side.
    const uint64_t step = uint64_t{s.count} * s.stride * Run::kLength;
    for (uint64_t base = uint64_t{s.first} * s.stride * Run::kLength; base <= 0xFFFFFFFFull; base += step) {
        for (uint64_t x = base; x < base + s.stride * Run::kLength && x <= 0xFFFFFFFFull; x += s.stride) {
            addPattern(run, static_cast<uint32_t>(x), s.counts);
        }
    }
    checkRun(run, s.counts);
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

    const KernelLevel level = processorKernelLevel();
    gBlockDecodes = decodeBlockForms().subspan(1);
    if (gBlockDecodes.size() > kMaxBlockDecodes) gBlockDecodes = gBlockDecodes.first(kMaxBlockDecodes);
    for (size_t f = 0; f < gBlockDecodes.size(); ++f) gBlockDecodeRuns[f] = gBlockDecodes[f].level <= level;
    gBlockEncodes = encodeBlockForms().subspan(1);
    if (gBlockEncodes.size() > kMaxBlockEncodes) gBlockEncodes = gBlockEncodes.first(kMaxBlockEncodes);
    for (size_t f = 0; f < gBlockEncodes.size(); ++f) gBlockEncodeRuns[f] = gBlockEncodes[f].level <= level;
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

    Counts total[kChecks];
    for (unsigned w = 0; w < threads; ++w) {
        for (int k = 0; k < kChecks; ++k) {
            total[k].checked += gSlices[w].counts[k].checked;
            total[k].mismatches += gSlices[w].counts[k].mismatches;
            total[k].fallbacks += gSlices[w].counts[k].fallbacks;
            total[k].outside += gSlices[w].counts[k].outside;
        }
    }
    // Both sides of every code threshold, of either sign.
    Run run;
    for (uint32_t code = 1; code <= 1023; ++code) {
        const uint32_t t = gTables.encode.threshold[code];
        for (uint32_t d = 0; d <= 64; ++d) {
            addPattern(run, t - d, total);
            addPattern(run, t + d, total);
            addPattern(run, (t - d) | 0x80000000u, total);
        }
    }
    checkRun(run, total);

    const char* names[kChecks] = {"encode (linear to 10-bit code)", "decode (sRGB to linear)",
                                  "quantise (pass-through)"};
    bool runs[kChecks] = {true, true, true};
    char blockNames[kChecks][48];
    for (size_t f = 0; f < gBlockDecodes.size(); ++f) {
        const int k = kFirstBlockDecode + static_cast<int>(f);
        std::snprintf(blockNames[k], sizeof blockNames[k], "decode block, form %s", gBlockDecodes[f].name);
        names[k] = blockNames[k];
        runs[k] = gBlockDecodeRuns[f];
    }
    for (size_t f = 0; f < gBlockEncodes.size(); ++f) {
        const int k = kFirstBlockEncode + static_cast<int>(f);
        std::snprintf(blockNames[k], sizeof blockNames[k], "encode block, form %s", gBlockEncodes[f].name);
        names[k] = blockNames[k];
        runs[k] = gBlockEncodeRuns[f];
    }
    uint64_t mismatches = 0;
    std::printf("lumivex_verify: every %llu-th float bit pattern and every code threshold's neighbourhood\n",
                static_cast<unsigned long long>(stride));
    std::printf("  kernel level of this processor: %s\n", kernelLevelName(level));
    std::printf("  encode table: buckets of 2^%u patterns, at most %u codes above a bucket's first\n",
                static_cast<unsigned>(gTables.encode.bucketShift), static_cast<unsigned>(gTables.encode.maxBucketSteps));
    for (int k = 0; k < kChecks; ++k) {
        if (names[k] == nullptr) continue;
        if (!runs[k]) {
            std::printf("  %-32s skipped: this processor lacks its level\n", names[k]);
            continue;
        }
        std::printf("  %-32s checked %llu, mismatches %llu", names[k],
                    static_cast<unsigned long long>(total[k].checked),
                    static_cast<unsigned long long>(total[k].mismatches));
        if (k == kDecode) {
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
