// Runs a long, varied, reproducible sequence of engine calls over three
// contexts and prints a digest of everything each call leaves behind: its
// result, every byte of the context it was given, the process-wide values and
// the log lines it wrote. Two builds of the engine that print the same digests
// behave the same, byte for byte and line for line; this is how a change that
// must not alter behaviour (a restructuring, a fast path) is checked.
//
//   lumivex_sequence_digest [frames] [seed]     one line per call, then the total
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lumivex.h"
#include "support/engine_test_state.h"
#include "support/recording_logger.h"
#include "platform/scripted_clock.h"

namespace lumivex::test {
namespace {

// Each step picks one of these at random, so calls on different contexts interleave over the same
// process-wide values.
constexpr int kContexts = 3;

// A xorshift generator: one seed gives one sequence in every build. Adding, removing or reordering
// a draw anywhere shifts all later ones, and digests from before and after such a change can't be
// compared.
class Random {
public:
    // Shifts and xors turn a zero state into zero again, so seed 0 is replaced by a nonzero
    // constant.
    explicit Random(uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // n must not be 0, since it is the divisor.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    bool chance(uint32_t percent) { return below(100) < percent; }
    float uniform(float lo, float hi) {
        // The top 24 bits fit a float exactly, so the fraction stays below 1: a draw of 8388608 is
        // half of 2^24 and gives the midpoint of lo and hi.
        return lo + (hi - lo) * static_cast<float>(next() >> 40) / static_cast<float>(1u << 24);
    }

private:
    uint64_t state_;
};

// 64-bit FNV-1a. Each byte is mixed into the running hash, so the order of the add calls matters
// as much as the data.
class Digest {
public:
    void add(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            hash_ ^= p[i];
            hash_ *= 0x100000001B3ull;
        }
    }
    // Hashes the object's raw bytes, so T should have no padding or pointers, whose bytes can
    // differ between equal runs.
    template <typename T>
    void addValue(const T& v) {
        add(&v, sizeof v);
    }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 0xCBF29CE484222325ull;
};

void fillHistogram(Random& rng, LumaHistogram& h) {
    // Several shapes below write only some of the bins and rely on the rest being zero.
    std::memset(&h, 0, sizeof h);
    switch (rng.below(9)) {
        case 0: break;  // empty
        case 1:
            for (uint32_t& b : h.bins) b = 1 + rng.below(400);
            break;
        case 2: {  // dark scene with a few highlights
            const int bright = 200 + static_cast<int>(rng.below(56));
            for (int i = 0; i < 120; ++i) h.bins[i] = 100 + rng.below(2000);
            h.bins[bright] = rng.below(300);
            break;
        }
        case 3: {  // bright scene
            for (int i = 100; i < 256; ++i) h.bins[i] = rng.below(5000);
            break;
        }
        // In an assignment C++17 evaluates the right side first, so the count is drawn before the
        // bin index. That fixed order keeps the sequence the same across compilers.
        case 4: h.bins[rng.below(256)] = 1 + rng.below(1u << 20); break;
        case 5: {  // two peaks
            h.bins[rng.below(200)] = rng.below(100000);
            h.bins[200 + rng.below(56)] = rng.below(100000);
            break;
        }
        case 6: {  // a large sensor: totals above 2^24
            // Bins average about 160000, so the total is near 41 million, beyond the 16777216 up
            // to which a float holds every integer.
            for (int i = 0; i < 256; ++i) h.bins[i] = 60000 + rng.below(200000);
            break;
        }
        case 7:
            for (uint32_t& b : h.bins) b = static_cast<uint32_t>(rng.next());  // totals wrap
            break;
        default: {  // ramp
            const uint32_t base = rng.below(500);
            const uint32_t slope = rng.below(40);
            for (int i = 0; i < 256; ++i) h.bins[i] = base + slope * static_cast<uint32_t>(i);
            break;
        }
    }
}

// A scene: metadata that stays for a run of frames, so that frames without
// recalculation and the smoothing between them are covered as well.
void newScene(Random& rng, FrameMetadata& m, float& ratio) {
    std::memset(&m, 0, sizeof m);
    const uint32_t modes[] = {LUMIVEX_MODE_VIDEO, LUMIVEX_MODE_VIDEO, LUMIVEX_MODE_CAMERA_PREVIEW,
                              LUMIVEX_MODE_CAMERA_PREVIEW, 0x41414141u, static_cast<uint32_t>(rng.next())};
    m.modeTag = modes[rng.below(6)];
    fillHistogram(rng, m.primaryHistogram);
    if (rng.chance(50)) {
        m.secondaryHistogram = m.primaryHistogram;
        // Keeps the two histograms similar but not equal: a bin of 100 becomes 50, 51 or 52.
        for (uint32_t& b : m.secondaryHistogram.bins) b = b / 2 + rng.below(3);
    } else {
        fillHistogram(rng, m.secondaryHistogram);
    }
    const uint32_t gamuts[] = {0x0101u, 0x010Cu, 0x050Cu, 0x0501u, 0x0C01u, static_cast<uint32_t>(rng.next())};
    m.gamutWord = gamuts[rng.below(6)];
    m.capLevel = static_cast<int16_t>(rng.next());
    m.sceneWord = rng.chance(40) ? 0x100 : static_cast<int32_t>(rng.next() & 0xFFFFFF);
    const int8_t maxRatios[] = {0, 9, 10, 15, 18, 25, 30, 60, 80, 105, 127, -56, -1};
    if (m.modeTag == LUMIVEX_MODE_VIDEO) {
        m.videoStatus = static_cast<int8_t>(rng.chance(80) ? 3 : rng.below(6));
        // The drawn number sits in the upper 16 bits and the lower half stays zero.
        m.zoomWord = rng.below(2000) << 16;
        m.videoMaxRatio = maxRatios[rng.below(13)];
    } else {
        // The remaining 30 percent spread over -1 to 5, which includes 3 again.
        m.statusWord = rng.chance(70) ? 3 : static_cast<int32_t>(rng.next() % 7) - 1;
        m.zoomWord = (rng.chance(50) ? 1000u + rng.below(3000) : rng.below(1000)) << 16;
        if (m.modeTag == LUMIVEX_MODE_CAMERA_PREVIEW) {
            const int8_t raise[] = {0, 0, 20, -50, -68, 100, 120};
            m.raiseBaseline = raise[rng.below(7)];
        }
    }
    const float odd[] = {NAN, -0.5f, INFINITY, 1e-30f, 3.0f, 1.0f};
    ratio = rng.chance(8) ? odd[rng.below(6)] : rng.uniform(0.08f, 1.1f);
}

int run(int frames, uint64_t seed) {
    Random rng(seed);
    std::unique_ptr<ItmContext> contexts[kContexts];
    // Process-wide values and the clock are set before the first initItm, so that every run starts
    // from the same state.
    resetProcessState();
    int64_t now = 1'700'000'000'000'000;
    setScriptedClock(now, 0);
    for (auto& c : contexts) {
        c = makeContext(0);
        initItm(c.get(), 0);
    }
    FrameMetadata scenes[kContexts];
    float ratios[kContexts];
    for (int k = 0; k < kContexts; ++k) newScene(rng, scenes[k], ratios[k]);

    Digest total;
    for (int n = 0; n < frames; ++n) {
        const int k = static_cast<int>(rng.below(kContexts));
        ItmContext* ctx = contexts[k].get();
        FrameMetadata& meta = scenes[k];
        clearRecordedLog();

        // Mostly steady 33333 microsecond steps. The rest are gaps of 0.501, 1.501 or 2.501 s, a
        // gap one microsecond short of 0.501 s, and jumps backwards of up to 3.3333 s.
        const uint32_t clockStep = rng.below(100);
        if (clockStep < 85) {
            now += 33333;
        } else if (clockStep < 92) {
            now += 501000 + rng.below(3) * 1000000;
        } else if (clockStep < 96) {
            now += 500999;
        } else {
            now -= 33333 * static_cast<int64_t>(1 + rng.below(100));
        }
        setScriptedClock(now, 0);

        int32_t result;
        const uint32_t what = rng.below(100);
        if (what < 2) {
            // Half of these calls first overwrite the context with one repeated byte, so initItm
            // runs on garbage as well as on a context in use.
            if (rng.chance(50)) std::memset(ctx, static_cast<int>(rng.below(256)), sizeof *ctx);
            result = initItm(ctx, static_cast<int32_t>(rng.next()));
        } else if (what < 4) {
            // The two zeros compare equal but differ in the sign bit; half of these calls also
            // pass null metadata.
            const float badRatio = rng.chance(50) ? 0.0f : -0.0f;
            const FrameMetadata* badMeta = rng.chance(50) ? nullptr : &meta;
            const uint32_t badFlag = badMeta != nullptr && badRatio != 0.0f ? 2u : 0u;
            result = inverseToneMapping(ctx, badMeta, badFlag, badRatio);
        } else {
            if (rng.chance(4)) newScene(rng, meta, ratios[k]);
            // The ratio drifts within a scene and is held at 0.05 or more. fmax ignores a NaN
            // operand, so a NaN ratio becomes 0.05 here, while an infinite one stays infinite.
            if (rng.chance(10)) ratios[k] = std::fmax(0.05f, ratios[k] + rng.uniform(-0.1f, 0.1f));
            // Replaces only the primary histogram, leaving the secondary one from the earlier
            // scene.
            if (rng.chance(5)) fillHistogram(rng, meta.primaryHistogram);
            const uint32_t flag = rng.chance(10) ? 1u : 0u;
            result = inverseToneMapping(ctx, &meta, flag, ratios[k]);
        }

        // A fresh digest per call, so the first differing line between two builds names the call
        // where they part.
        Digest d;
        d.addValue(result);
        d.addValue(k);
        d.add(ctx, sizeof *ctx);
        const ProcessStateSnapshot state = ProcessStateSnapshot::take();
        d.add(&state, sizeof state);
        for (const LogLine& line : recordedLog()) {
            d.addValue(line.priority);
            // The extra byte takes in the terminator, which separates the strings: tag "ab" with
            // text "c" hashes differently from "a" with "bc".
            d.add(line.tag.data(), line.tag.size() + 1);
            d.add(line.text.data(), line.text.size() + 1);
        }
        std::printf("%6d %016llx\n", n, static_cast<unsigned long long>(d.value()));
        // Chains the per-call digests in order, so the total covers the whole run.
        total.addValue(d.value());
    }
    std::printf("total %016llx\n", static_cast<unsigned long long>(total.value()));
    return 0;
}

}  // namespace
}  // namespace lumivex::test

int main(int argc, char** argv) {
    // Text that is not a number gives 0 frames, and then only the total of an empty digest is
    // printed.
    const int frames = argc > 1 ? std::atoi(argv[1]) : 5000;
    // Base 0 lets the seed be given in decimal, octal or 0x hexadecimal.
    const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 0) : 1;
    return lumivex::test::run(frames, seed);
}
