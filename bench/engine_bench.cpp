// Cost of the entry points on the paths a pipeline hits.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench_logger.h"
#include "engine/call_lock.h"
#include "lumivex.h"

namespace {

struct Stream {
    Stream() : ctx(std::make_unique<ItmContext>()) {
        std::memset(ctx.get(), 0, sizeof(ItmContext));
        initItm(ctx.get(), 0);
    }
    std::unique_ptr<ItmContext> ctx;
};

FrameMetadata videoFrame(int8_t status, uint32_t gamutWord) {
    FrameMetadata m;
    std::memset(&m, 0, sizeof m);
    m.modeTag = LUMIVEX_MODE_VIDEO;
    m.videoStatus = status;
    m.videoMaxRatio = 5;  // below 1.0: no ramp
    m.gamutWord = gamutWord;
    // A bright, spread scene: the curve path's boost candidate stays above 1.5.
    for (int i = 0; i < 256; ++i) m.primaryHistogram.bins[i] = 1000u + 8u * static_cast<uint32_t>(i);
    return m;
}

// The call lock that both entry points take, uncontended: what it adds to
// every call, BM_FrameWithoutRecalculation included.
void BM_CallLockUncontended(benchmark::State& state) {
    for (auto _ : state) {
        const lumivex::CallLock lock;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CallLockUncontended);

void BM_InitItm(benchmark::State& state) {
    lumivex::bench::setLogFormatting(false);
    Stream s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(initItm(s.ctx.get(), 0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InitItm);

// Steady video: no trigger fires, only the smoothing step runs. The frame
// counter is held below its threshold.
void BM_FrameWithoutRecalculation(benchmark::State& state) {
    lumivex::bench::setLogFormatting(state.range(0) != 0);
    Stream s;
    const FrameMetadata meta = videoFrame(3, 0x0101u);
    inverseToneMapping(s.ctx.get(), &meta, 0, 0.3f);
    for (auto _ : state) {
        s.ctx->framesSinceRecalc = 1;
        benchmark::DoNotOptimize(inverseToneMapping(s.ctx.get(), &meta, 0, 0.3f));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameWithoutRecalculation)->ArgName("log")->Arg(0)->Arg(1);

// Every frame recalculates: the headroom alternates between two values.
void runRecalculation(benchmark::State& state, int8_t status, uint32_t gamutWord) {
    lumivex::bench::setLogFormatting(state.range(0) != 0);
    Stream s;
    const FrameMetadata meta = videoFrame(status, gamutWord);
    float ratio = 0.30f;
    for (auto _ : state) {
        ratio = ratio == 0.30f ? 0.31f : 0.30f;
        benchmark::DoNotOptimize(inverseToneMapping(s.ctx.get(), &meta, 0, ratio));
        benchmark::ClobberMemory();
    }
}

void BM_RecalculationFlatPath(benchmark::State& state) { runRecalculation(state, 0, 0x0101u); }
void BM_RecalculationCurvePath(benchmark::State& state) { runRecalculation(state, 3, 0x0101u); }
void BM_RecalculationCurvePathBt709ToP3(benchmark::State& state) { runRecalculation(state, 3, 0x010Cu); }
BENCHMARK(BM_RecalculationFlatPath)->ArgName("log")->Arg(0)->Arg(1);
BENCHMARK(BM_RecalculationCurvePath)->ArgName("log")->Arg(0)->Arg(1);
BENCHMARK(BM_RecalculationCurvePathBt709ToP3)->ArgName("log")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
