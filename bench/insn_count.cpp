// One scenario of bench/engine_bench.cpp, run a given number of times on the
// engine with its kernels at a level chosen on the command line, and nothing
// else: a program for counting instructions under an emulator, where the
// difference between N and 2N calls is the cost of N calls without start-up
// (bench/insn-count.sh). Needs no benchmark library.
//
//   lumivex_insn_count SCENARIO plain|portable|best N
//
// Scenarios: memcpy (one LUT, targetLut into outputLut), frame (without
// recalculation), flat, curve, p3 (BT.709 -> P3), smptec (SMPTE-C -> BT.709),
// init (initItm).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_logger.h"
#include "engine/kernel_choice.h"
#include "lumivex.h"
#include "platform/kernel_level.h"

namespace {

constexpr uint32_t kBt709ToBt709 = (LUMIVEX_GAMUT_BT709 << 8) | LUMIVEX_GAMUT_BT709;
constexpr uint32_t kBt709ToP3 = (LUMIVEX_GAMUT_BT709 << 8) | LUMIVEX_GAMUT_P3;
constexpr uint32_t kSmpteCToBt709 = (LUMIVEX_GAMUT_SMPTE_C << 8) | LUMIVEX_GAMUT_BT709;

// The frames of engine_bench.cpp: a bright, spread video scene.
FrameMetadata videoFrame(int8_t status, uint32_t gamutWord) {
    FrameMetadata m;
    std::memset(&m, 0, sizeof m);
    m.modeTag = LUMIVEX_MODE_VIDEO;
    m.videoStatus = status;
    m.videoMaxRatio = 5;
    m.gamutWord = gamutWord;
    for (int i = 0; i < 256; ++i) m.primaryHistogram.bins[i] = 1000u + 8u * static_cast<uint32_t>(i);
    return m;
}

// Keeps the compiler from dropping or merging the work around it.
inline void clobber(void* p) { asm volatile("" : : "r"(p) : "memory"); }

ItmContext gContext;
ItmContext gScratch;

int usage() {
    std::fprintf(stderr, "usage: lumivex_insn_count memcpy|frame|flat|curve|p3|smptec|init plain|portable|best N\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return usage();
    const char* scenario = argv[1];
    const char* level = argv[2];
    char* end = nullptr;
    const long n = std::strtol(argv[3], &end, 10);
    if (*end != '\0' || n < 0) return usage();
    if (std::strcmp(level, "plain") == 0) {
        lumivex::limitKernelLevel(lumivex::KernelLevel::kPlain);
    } else if (std::strcmp(level, "portable") == 0) {
        lumivex::limitKernelLevel(lumivex::KernelLevel::kPortable);
    } else if (std::strcmp(level, "best") == 0) {
        lumivex::unlimitKernelLevel();
    } else {
        return usage();
    }
    lumivex::bench::setLogFormatting(false);

    ItmContext* ctx = &gContext;
    initItm(ctx, 0);
    if (std::strcmp(scenario, "memcpy") == 0) {
        for (long i = 0; i < n; ++i) {
            clobber(ctx);
            std::memcpy(ctx->outputLut, ctx->targetLut, sizeof ctx->outputLut);
            clobber(ctx);
        }
    } else if (std::strcmp(scenario, "frame") == 0) {
        const FrameMetadata meta = videoFrame(3, kBt709ToBt709);
        inverseToneMapping(ctx, &meta, 0, 0.3f);
        for (long i = 0; i < n; ++i) {
            ctx->framesSinceRecalc = 1;  // below the threshold: no trigger fires
            inverseToneMapping(ctx, &meta, 0, 0.3f);
            clobber(ctx);
        }
    } else if (std::strcmp(scenario, "init") == 0) {
        // initItm encodes under the gamut codes in force: a BT.709 frame puts
        // the pass-through in force first.
        initItm(&gScratch, 0);
        const FrameMetadata meta = videoFrame(3, kBt709ToBt709);
        inverseToneMapping(&gScratch, &meta, 0, 0.3f);
        for (long i = 0; i < n; ++i) {
            initItm(ctx, 0);
            clobber(ctx);
        }
    } else {
        int8_t status = 3;
        uint32_t gamut = kBt709ToBt709;
        if (std::strcmp(scenario, "flat") == 0) {
            status = 0;
        } else if (std::strcmp(scenario, "p3") == 0) {
            gamut = kBt709ToP3;
        } else if (std::strcmp(scenario, "smptec") == 0) {
            gamut = kSmpteCToBt709;
        } else if (std::strcmp(scenario, "curve") != 0) {
            return usage();
        }
        // Every frame recalculates: the headroom alternates between two values.
        const FrameMetadata meta = videoFrame(status, gamut);
        float ratio = 0.30f;
        for (long i = 0; i < n; ++i) {
            ratio = ratio == 0.30f ? 0.31f : 0.30f;
            inverseToneMapping(ctx, &meta, 0, ratio);
            clobber(ctx);
        }
    }
    return 0;
}
