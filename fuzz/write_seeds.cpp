// Writes the seed corpus of the entry-point fuzzer: realistic streams in the
// byte language of fuzz_input.h. fuzz/corpus/ holds its output; scripts/fuzz.sh
// regenerates it and fails when the committed files differ.
//
//   lumivex_write_seeds <folder>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "lumivex.h"

namespace lumivex::fuzz {
namespace {

class Seed {
public:
    explicit Seed(int contexts) {
        u8(static_cast<uint8_t>(contexts - 1));
        for (int k = 0; k < contexts; ++k) {
            u8(0);   // zero-filled context
            i64(0);  // lastFrameTime 0: the first frame is applied at once
        }
    }

    Seed& call(uint8_t target, uint8_t ratio, uint8_t clock = kClockFrame, uint8_t flag = 0) {
        u8(kOpCall);
        callArgs(target, ratio, clock, flag);
        return *this;
    }
    Seed& run(int count, uint8_t target, uint8_t ratio, uint8_t clock = kClockFrame) {
        u8(kOpRun);
        u8(static_cast<uint8_t>(count - 1));
        callArgs(target, ratio, clock, 0);
        return *this;
    }
    Seed& init(uint8_t target) {
        u8(kOpInit);
        u8(target);
        u8(0);
        i32(0);
        return *this;
    }
    Seed& video(int8_t status, int8_t maxRatioTenths) {
        field(kFieldModeTag).u8(0);
        field(kFieldVideoStatus).u8(static_cast<uint8_t>(status));
        field(kFieldVideoMaxRatio).u8(static_cast<uint8_t>(maxRatioTenths));
        return *this;
    }
    Seed& preview(int32_t statusWord, int8_t raiseBaseline) {
        field(kFieldModeTag).u8(1);
        field(kFieldStatusWord).i32(statusWord);
        field(kFieldRaiseBaseline).u8(static_cast<uint8_t>(raiseBaseline));
        return *this;
    }
    // Selectors of fuzz_input.h: 0 BT.709, 1 SMPTE-C, 2 P3.
    Seed& gamut(int in, int out) {
        field(kFieldGamut).u8(static_cast<uint8_t>(in << 4 | out));
        return *this;
    }
    Seed& zoom(uint32_t ratio) {
        field(kFieldZoomWord).u32(ratio << 16);
        return *this;
    }
    Seed& scene(int32_t sceneWord) {
        field(kFieldSceneWord).i32(sceneWord);
        return *this;
    }
    Seed& capLevel(int16_t level) {
        field(kFieldCapLevel).u8(static_cast<uint8_t>(level & 0xFF)).u8(static_cast<uint8_t>((level >> 8) & 0xFF));
        return *this;
    }
    // which: 0 primary, 1 secondary, 2 both.
    Seed& ramp(int which, uint16_t base, uint16_t slope) {
        histogram(which, kPatternRamp).u16(base).u16(slope);
        return *this;
    }
    Seed& split(int which, uint8_t at, uint16_t below, uint16_t above) {
        histogram(which, kPatternSplit).u8(at).u16(below).u16(above);
        return *this;
    }
    Seed& bright(int which, uint8_t from, uint32_t count) {
        histogram(which, kPatternBright).u8(from).u32(count);
        return *this;
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    void callArgs(uint8_t target, uint8_t ratio, uint8_t clock, uint8_t flag) {
        u8(target);
        u8(flag);
        u8(ratio);
        u8(clock);
    }
    Seed& field(Field f) { return u8(kOpField).u8(f); }
    Seed& histogram(int which, Pattern p) { return u8(kOpHistogram).u8(static_cast<uint8_t>(which)).u8(p); }

    Seed& u8(uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    Seed& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Seed& u32(uint32_t v) { return u16(v & 0xFFFF).u16(static_cast<uint16_t>(v >> 16)); }
    Seed& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Seed& i64(int64_t v) {
        const auto u = static_cast<uint64_t>(v);
        return u32(static_cast<uint32_t>(u)).u32(static_cast<uint32_t>(u >> 32));
    }

    std::vector<uint8_t> bytes_;
};

// Ratio selectors (kRatioCommon, kRatioSpecial).
constexpr uint8_t kRatio1 = 0, kRatio05 = 1, kRatio025 = 2, kRatio04 = 6, kRatio03 = 7, kRatio02 = 8;
constexpr uint8_t kRatioNaN = kRatioSpecialBase + 0, kRatioZero = kRatioSpecialBase + 6;
// Targets: context k, or k with a null metadata pointer.
constexpr uint8_t ctx(int k) { return static_cast<uint8_t>(k); }
constexpr uint8_t nullMeta(int k) { return static_cast<uint8_t>(k | kNullMetadataBits); }

struct Named {
    const char* name;
    Seed seed;
};

std::vector<Named> seeds() {
    std::vector<Named> all;

    // Video, BT.709 into P3, a maximum ratio of 3.0 ramped in, a pause.
    all.push_back({"video-bt709-p3", Seed(1)
                                         .video(3, 30)
                                         .gamut(0, 2)
                                         .ramp(0, 2000, 40)
                                         .run(32, ctx(0), kRatio04)
                                         .run(8, ctx(0), kRatio04)
                                         .call(ctx(0), kRatio04, kClockPause)
                                         .run(6, ctx(0), kRatio025)});

    // Video whose maximum ratio changes mid-ramp, then drops below 1.0.
    all.push_back({"video-ramp-retarget", Seed(1)
                                              .video(3, 30)
                                              .ramp(0, 500, 120)
                                              .run(10, ctx(0), kRatio02)
                                              .video(3, 80)
                                              .run(20, ctx(0), kRatio02)
                                              .video(3, 12)
                                              .run(20, ctx(0), kRatio02)
                                              .video(3, 9)
                                              .run(4, ctx(0), kRatio02)});

    // Video status 0 (no boost: flat path), then status 1 (applied at once).
    all.push_back({"video-status-flat", Seed(1)
                                            .video(0, 20)
                                            .gamut(1, 0)
                                            .ramp(0, 100, 10)
                                            .run(6, ctx(0), kRatio05)
                                            .video(1, 20)
                                            .run(3, ctx(0), kRatio05)
                                            .video(4, 20)
                                            .run(3, ctx(0), kRatio05)});

    // Camera preview, dark primary and bright secondary: the align cap.
    all.push_back({"preview-align", Seed(1)
                                        .preview(3, 10)
                                        .split(0, 120, 9000, 150)
                                        .ramp(1, 2000, 40)
                                        .scene(0x0200)
                                        .run(12, ctx(0), kRatio03)
                                        .scene(0x0A000300)
                                        .run(6, ctx(0), kRatio03)});

    // Camera preview zoomed past 1000: the highlight cap.
    all.push_back({"preview-zoom-highlight", Seed(1)
                                                 .preview(3, 0)
                                                 .zoom(2000)
                                                 .gamut(1, 2)
                                                 .bright(2, 180, 5000)
                                                 .run(10, ctx(0), kRatio025)});

    // Camera preview with scene byte 1: the logistic cap from capLevel.
    all.push_back({"preview-logistic", Seed(1)
                                           .preview(0x0103, 20)
                                           .scene(0x0100)
                                           .capLevel(800)
                                           .ramp(0, 300, 50)
                                           .ramp(1, 300, 50)
                                           .run(8, ctx(0), kRatio02)});

    // Two streams, one video and one preview, taking turns, with a reset, a
    // backwards clock and the calls the interface rejects.
    Seed turns(2);
    turns.ramp(2, 1500, 30);
    for (int n = 0; n < 6; ++n) {
        turns.video(3, 25).call(ctx(0), kRatio04);
        turns.preview(3, 5).call(ctx(1), kRatio05);
    }
    turns.call(nullMeta(0), kRatio04)
        .call(ctx(1), kRatioZero)
        .call(ctx(0), kRatio04, kClockFrame, 6)
        .call(ctx(1), kRatioNaN, kClockBack)
        .init(ctx(1))
        .call(ctx(1), kRatio1, kClockPause);
    all.push_back({"two-streams", turns});

    // Three streams on three gamut pairs.
    Seed three(3);
    three.ramp(2, 800, 60);
    const int pairs[3][2] = {{0, 2}, {1, 2}, {1, 0}};
    for (int n = 0; n < 4; ++n) {
        for (int k = 0; k < 3; ++k) three.video(3, 40).gamut(pairs[k][0], pairs[k][1]).call(ctx(k), kRatio03);
    }
    all.push_back({"three-streams-gamuts", three});

    return all;
}

}  // namespace
}  // namespace lumivex::fuzz

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    for (const auto& [name, seed] : lumivex::fuzz::seeds()) {
        const std::string path = std::string(argv[1]) + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(seed.bytes().data(), 1, seed.bytes().size(), f) != seed.bytes().size() ||
            std::fclose(f) != 0) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
