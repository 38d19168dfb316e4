// libFuzzer target for the two entry points. The input (fuzz_input.h) picks
// 1 to 3 contexts, re-initialisations and a sequence of calls with arbitrary
// metadata bytes or a null pointer, flags, brightness ratios and clock steps.
// After every call it checks that
//   - the result is 0 or -1, and -1 exactly for the calls the interface rejects;
//   - a rejected call changed no byte of any context and no process-wide value;
//   - an accepted call changed no context but its own, and no call wrote the
//     metadata block;
//   - every code of both LUTs of the context is within 0..1023;
//   - the call allocated nothing on the heap.
// Any violation aborts, so libFuzzer keeps the input. With LUMIVEX_FUZZ_DIGEST
// set, each input also prints a digest of every call's result, contexts,
// process-wide values and log lines, so that two builds of the engine can be
// shown to behave the same on a corpus. AddressSanitizer and
// UndefinedBehaviorSanitizer catch reads and writes outside the records and
// undefined arithmetic on the way.
#include <android/log.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/kernel_choice.h"
#include "engine/process_state.h"
#include "fuzz_input.h"
#include "lumivex.h"
#include "platform/kernel_level.h"
#include "platform/scripted_clock.h"
#include "support/engine_test_state.h"

namespace lumivex::fuzz {
namespace {

constexpr int kMaxContexts = 3;

// ---- link seams: clock (the scripted one, set before each call) and log ------

int64_t gNow = 0;

// Heap use of this thread while an engine call runs, counted by the sanitizer
// allocator hooks (libFuzzer's own threads allocate at any time).
thread_local bool gInEngine = false;
thread_local long gEngineAllocations = 0;

void onMalloc(const volatile void*, size_t) {
    if (gInEngine) {
        ++gEngineAllocations;
        __sanitizer_print_stack_trace();
    }
}
void onFree(const volatile void*) {}

// FNV-1a over everything the calls of one input leave behind (digest mode).
bool gDigestOn = false;
uint64_t gDigest = 0;
void digest(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) gDigest = (gDigest ^ p[i]) * 0x100000001B3ull;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "lumivex fuzz: %s\n", what);
    std::abort();
}

// ---- harness state --------------------------------------------------------------

// Each record is its own heap block, exactly as large as the record, so the
// sanitizer's redzones sit right behind it.
struct Records {
    ItmContext* contexts[kMaxContexts];
    FrameMetadata* metadata;
};

Records& records() {
    static Records r = [] {
        Records x{};
        for (auto*& c : x.contexts) c = static_cast<ItmContext*>(std::malloc(sizeof(ItmContext)));
        x.metadata = static_cast<FrameMetadata*>(std::malloc(sizeof(FrameMetadata)));
        if (x.metadata == nullptr) fail("out of memory");
        for (auto* c : x.contexts)
            if (c == nullptr) fail("out of memory");
        return x;
    }();
    return r;
}

// What each context, the metadata block and the process-wide values held
// before the call under test. A context only changes through the engine
// calls and the harness's own refills, so its copy is renewed after each.
struct Known {
    ItmContext contexts[kMaxContexts];
    FrameMetadata metadata;
    test::ProcessStateSnapshot process;
};
Known gKnown;

// The checks themselves are left out of the coverage the fuzzer steers by.
__attribute__((no_sanitize("coverage"))) bool lutCodesInRange(const ItmContext& ctx) {
    for (int i = 0; i < kLutEntries; ++i) {
        const LutEntry& o = ctx.outputLut[i];
        const LutEntry& t = ctx.targetLut[i];
        if ((o.r | o.g | o.b | t.r | t.g | t.b) > 1023u) return false;
    }
    return true;
}

class Session {
public:
    Session(const uint8_t* data, size_t size) : in_(data, size) {}

    void run() {
        test::resetProcessState();
        gNow = 1'700'000'000'000'000;
        Records& rec = records();
        std::memset(rec.metadata, 0, sizeof(FrameMetadata));
        const uint8_t header = in_.byte();
        count_ = 1 + header % kMaxContexts;
        // The rest of the header byte picks the kernel level: every level
        // this processor runs must give the same results.
        static const KernelLevel here = processorKernelLevel();
        int levels = 0;
        const KernelLevel* level = kernelLevelsOfThisBuild(levels);
        int runnable = 0;
        while (runnable < levels && level[runnable] <= here) ++runnable;
        limitKernelLevel(level[(header / kMaxContexts) % runnable]);
        for (int k = 0; k < count_; ++k) refill(k);
        gDigest = 0xCBF29CE484222325ull;
        for (int k = 0; k < count_; ++k) init(rec.contexts[k], 0);

        while (!in_.empty() && calls_ < kMaxCallsPerInput) {
            switch (in_.byte() % kOpCount) {
                case kOpCall: call(); break;
                case kOpRun: {
                    const int n = 1 + in_.byte() % 32;
                    const Call c = readCall();
                    for (int i = 0; i < n && calls_ < kMaxCallsPerInput; ++i) invoke(c);
                    break;
                }
                case kOpInit: reinit(); break;
                case kOpField: field(); break;
                case kOpHistogram: histogram(); break;
                case kOpPatch: patch(); break;
                case kOpFrame: in_.bytes(rec.metadata, sizeof(FrameMetadata)); break;
            }
        }
        if (gDigestOn) std::printf("digest %016llx\n", static_cast<unsigned long long>(gDigest));
    }

private:
    struct Call {
        ItmContext* context;
        const FrameMetadata* metadata;
        uint32_t flag;
        float ratio;
        uint8_t clock;
        int64_t clockRaw;
    };

    int target(uint8_t t) const { return (t & 3) % count_; }
    ItmContext* contextFor(uint8_t t) const {
        return (t & kNullContextBits) == kNullContextBits ? nullptr : records().contexts[target(t)];
    }

    void refill(int k) {
        ItmContext* c = records().contexts[k];
        std::memset(c, in_.byte(), sizeof(ItmContext));
        c->lastFrameTime = in_.value<int64_t>();
        std::memcpy(&gKnown.contexts[k], c, sizeof(ItmContext));
    }

    Call readCall() {
        Call c{};
        const uint8_t t = in_.byte();
        c.context = contextFor(t);
        c.metadata = (t & kNullMetadataBits) == kNullMetadataBits ? nullptr : records().metadata;
        const uint8_t f = in_.byte() % 8;
        c.flag = f < 4 ? 0u : f < 6 ? 1u : f == 6 ? 2u : in_.value<uint32_t>();
        const uint8_t r = in_.byte();
        if (r < kRatioSpecialBase) {
            c.ratio = kRatioCommon[r % 16];
        } else {
            const uint8_t s = r - kRatioSpecialBase;
            const uint32_t bits = s == kRatioRawIndex ? in_.value<uint32_t>() : kRatioSpecial[s];
            std::memcpy(&c.ratio, &bits, sizeof bits);
        }
        c.clock = in_.byte() % kClockCount;
        if (c.clock == kClockRawStep || c.clock == kClockRawSet) c.clockRaw = in_.value<int64_t>();
        return c;
    }

    void call() { invoke(readCall()); }

    static int64_t wrapAdd(int64_t a, int64_t b) {
        return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
    }

    void stepClock(const Call& c) {
        switch (c.clock) {
            case kClockFrame: gNow = wrapAdd(gNow, 33333); break;
            case kClockPause: gNow = wrapAdd(gNow, 501000); break;
            case kClockJustShort: gNow = wrapAdd(gNow, 500999); break;
            case kClockStill: break;
            case kClockBack: gNow = wrapAdd(gNow, -33333); break;
            case kClockBackFar: gNow = wrapAdd(gNow, -600'000'000); break;
            case kClockHuge: gNow = wrapAdd(gNow, INT64_MAX); break;
            case kClockSetMin: gNow = INT64_MIN; break;
            case kClockSetMax: gNow = INT64_MAX; break;
            case kClockRawStep: gNow = wrapAdd(gNow, c.clockRaw); break;
            case kClockRawSet: gNow = c.clockRaw; break;
        }
        setScriptedClock(gNow);
    }

    void snapshot(bool rejected) {
        std::memcpy(&gKnown.metadata, records().metadata, sizeof(FrameMetadata));
        if (rejected) gKnown.process = test::ProcessStateSnapshot::take();
    }

    // The checks every call must pass. changed is the context the call was
    // allowed to change (null after a rejected call).
    __attribute__((no_sanitize("coverage"))) void verify(const ItmContext* changed, bool rejected) {
        Records& rec = records();
        if (gEngineAllocations != 0) fail("an engine call allocated heap memory");
        for (int k = 0; k < count_; ++k) {
            const ItmContext* c = rec.contexts[k];
            if (c == changed) {
                if (!lutCodesInRange(*c)) fail("a LUT code left 0..1023");
                std::memcpy(&gKnown.contexts[k], c, sizeof(ItmContext));
            } else if (std::memcmp(c, &gKnown.contexts[k], sizeof(ItmContext)) != 0) {
                fail(rejected ? "a rejected call changed a context" : "a call changed another stream's context");
            }
        }
        if (std::memcmp(rec.metadata, &gKnown.metadata, sizeof(FrameMetadata)) != 0)
            fail("a call wrote the metadata block");
        if (rejected) {
            if (!(test::ProcessStateSnapshot::take() == gKnown.process))
                fail("a rejected call changed a process-wide value");
        }
        if (gDigestOn) {
            for (int k = 0; k < count_; ++k) digest(rec.contexts[k], sizeof(ItmContext));
            const test::ProcessStateSnapshot state = test::ProcessStateSnapshot::take();
            digest(&state, sizeof state);
        }
    }

    void invoke(const Call& c) {
        ++calls_;
        stepClock(c);
        const bool reject = c.context == nullptr || c.metadata == nullptr || c.ratio == 0.0f || c.flag >= 2u;
        snapshot(reject);
        gEngineAllocations = 0;
        gInEngine = true;
        const int32_t result = inverseToneMapping(c.context, c.metadata, c.flag, c.ratio);
        gInEngine = false;
        if (gDigestOn) digest(&result, sizeof result);
        if (result != 0 && result != -1) fail("inverseToneMapping returned neither 0 nor -1");
        if (result != (reject ? -1 : 0))
            fail(reject ? "inverseToneMapping accepted a call it must reject"
                        : "inverseToneMapping rejected a valid call");
        verify(result == 0 ? c.context : nullptr, result != 0);
    }

    void init(ItmContext* context, int32_t param) {
        ++calls_;
        snapshot(context == nullptr);
        gEngineAllocations = 0;
        gInEngine = true;
        const int32_t result = initItm(context, param);
        gInEngine = false;
        if (result != (context == nullptr ? -1 : 0)) fail("initItm returned the wrong result");
        verify(context, context == nullptr);
    }

    void reinit() {
        const uint8_t t = in_.byte();
        const uint8_t mode = in_.byte();
        const int32_t param = in_.value<int32_t>();
        ItmContext* c = contextFor(t);
        if (c != nullptr && (mode & 1)) refill(target(t));
        init(c, param);
    }

    void field() {
        FrameMetadata& m = *records().metadata;
        switch (in_.byte() % kFieldCount) {
            case kFieldModeTag: {
                const uint8_t s = in_.byte() % 4;
                m.modeTag = s == 0   ? LUMIVEX_MODE_VIDEO
                            : s == 1 ? LUMIVEX_MODE_CAMERA_PREVIEW
                            : s == 2 ? in_.value<uint32_t>()
                                     : 0u;
                break;
            }
            case kFieldStatusWord: m.statusWord = in_.value<int32_t>(); break;
            case kFieldVideoStatus: m.videoStatus = in_.value<int8_t>(); break;
            case kFieldZoomWord: m.zoomWord = in_.value<uint32_t>(); break;
            case kFieldVideoMaxRatio: m.videoMaxRatio = in_.value<int8_t>(); break;
            case kFieldCapLevel: m.capLevel = in_.value<int16_t>(); break;
            case kFieldSceneWord: m.sceneWord = in_.value<int32_t>(); break;
            case kFieldRaiseBaseline: m.raiseBaseline = in_.value<int8_t>(); break;
            case kFieldGamut: {
                const uint8_t s = in_.byte();
                auto pick = [&](int sel) -> uint32_t {
                    switch (sel % 4) {
                        case 0: return LUMIVEX_GAMUT_BT709;
                        case 1: return LUMIVEX_GAMUT_SMPTE_C;
                        case 2: return LUMIVEX_GAMUT_P3;
                        default: return in_.byte();
                    }
                };
                const uint32_t inGamut = pick(s >> 4);
                const uint32_t outGamut = pick(s & 15);
                m.gamutWord = (m.gamutWord & 0xFFFF0000u) | (inGamut << 8) | outGamut;
                break;
            }
        }
    }

    void fillHistogram(LumaHistogram& h, uint8_t pattern) {
        switch (pattern % kPatternCount) {
            case kPatternZero: std::memset(&h, 0, sizeof h); break;
            case kPatternFlat: {
                const uint32_t v = in_.value<uint32_t>();
                for (uint32_t& b : h.bins) b = v;
                break;
            }
            case kPatternRamp: {
                const uint32_t base = in_.value<uint16_t>();
                const uint32_t slope = in_.value<uint16_t>();
                for (uint32_t i = 0; i < 256; ++i) h.bins[i] = base + slope * i;
                break;
            }
            case kPatternSpike: {
                const uint8_t bin = in_.byte();
                std::memset(&h, 0, sizeof h);
                h.bins[bin] = in_.value<uint32_t>();
                break;
            }
            case kPatternSplit: {
                const uint8_t split = in_.byte();
                const uint32_t below = in_.value<uint16_t>();
                const uint32_t above = in_.value<uint16_t>();
                for (int i = 0; i < 256; ++i) h.bins[i] = i < split ? below : above;
                break;
            }
            case kPatternFull: std::memset(&h, 0xFF, sizeof h); break;
            case kPatternRaw: in_.bytes(&h, sizeof h); break;
            case kPatternBright: {
                const uint8_t split = in_.byte();
                const uint32_t v = in_.value<uint32_t>();
                for (int i = 0; i < 256; ++i) h.bins[i] = i < split ? 0u : v;
                break;
            }
        }
    }

    void histogram() {
        FrameMetadata& m = *records().metadata;
        const uint8_t which = in_.byte() % 4;
        const uint8_t pattern = in_.byte();
        if (which == 1) {
            fillHistogram(m.secondaryHistogram, pattern);
        } else {
            fillHistogram(m.primaryHistogram, pattern);
            if (which >= 2) m.secondaryHistogram = m.primaryHistogram;
        }
    }

    void patch() {
        const size_t offset = in_.value<uint16_t>() % sizeof(FrameMetadata);
        const size_t length = in_.byte();
        const size_t room = sizeof(FrameMetadata) - offset;
        in_.bytes(reinterpret_cast<unsigned char*>(records().metadata) + offset, length < room ? length : room);
    }

    InputReader in_;
    int count_ = 1;
    int calls_ = 0;
};

}  // namespace
}  // namespace lumivex::fuzz

// Formats every line into a stack buffer as liblog does, so that a format
// string that does not match its arguments still shows up under the
// sanitizers, and checks the tag and priority.
extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    if (tag == nullptr || std::strcmp(tag, "Lumivex") != 0) lumivex::fuzz::fail("log line without the Lumivex tag");
    if (prio < ANDROID_LOG_DEBUG || prio > ANDROID_LOG_ERROR) lumivex::fuzz::fail("log line with an odd priority");
    if (fmt == nullptr) lumivex::fuzz::fail("log line without a format");
    char text[1024];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    if (n < 0) lumivex::fuzz::fail("log line that does not format");
    if (lumivex::fuzz::gDigestOn) {
        lumivex::fuzz::digest(&prio, sizeof prio);
        lumivex::fuzz::digest(text, std::strlen(text) + 1);
    }
    return 1;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (__sanitizer_install_malloc_and_free_hooks(lumivex::fuzz::onMalloc, lumivex::fuzz::onFree) == 0)
        lumivex::fuzz::fail("could not install the allocation hooks");
    lumivex::fuzz::records();
    lumivex::fuzz::gDigestOn = std::getenv("LUMIVEX_FUZZ_DIGEST") != nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumivex::fuzz::Session(data, size).run();
    return 0;
}
