// Cost of the entry points on the paths a pipeline hits, with the kernels of
// every level this processor runs (the plain forms only, then each level up
// to the processor's own, which the engine picks by itself), against a memcpy
// of one LUT. After the usual report the program prints each call as the
// median of the repetitions (9 unless --benchmark_repetitions says
// otherwise): plain, fast (the processor's level), the speed-up and the fast
// time in memcpys of one LUT; then every call at every level.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_logger.h"
#include "engine/call_lock.h"
#include "engine/kernel_choice.h"
#include "lumivex.h"
#include "lut/smoothing.h"
#include "platform/kernel_level.h"

namespace {

using lumivex::KernelLevel;

// The engine with its kernels limited to one level.
struct Engine {
    KernelLevel level;
    const char* name() const { return lumivex::kernelLevelName(level); }
    void select() const { lumivex::limitKernelLevel(level); }
    int32_t init(ItmContext* ctx, int32_t initParam) const { return initItm(ctx, initParam); }
    int32_t frame(ItmContext* ctx, const FrameMetadata* meta, uint32_t flag, float ratio) const {
        return inverseToneMapping(ctx, meta, flag, ratio);
    }
};

// Every level of this build that this processor runs, lowest first; the last
// is the one the engine picks by itself.
std::vector<Engine> enginesHere() {
    std::vector<Engine> engines;
    int count = 0;
    const KernelLevel* levels = lumivex::kernelLevelsOfThisBuild(count);
    for (int i = 0; i < count; ++i) {
        if (levels[i] <= lumivex::processorKernelLevel()) engines.push_back({levels[i]});
    }
    return engines;
}

const std::vector<Engine> kEngines = enginesHere();
const Engine& kPlain = kEngines.front();
const Engine& kFast = kEngines.back();

// A stream's context, initialised by the engine at its level.
struct Stream {
    explicit Stream(const Engine& e) : engine(e), ctx(std::make_unique<ItmContext>()) {
        engine.select();
        std::memset(ctx.get(), 0, sizeof(ItmContext));
        engine.init(ctx.get(), 0);
    }
    const Engine& engine;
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

constexpr uint32_t kBt709ToBt709 = (LUMIVEX_GAMUT_BT709 << 8) | LUMIVEX_GAMUT_BT709;
constexpr uint32_t kBt709ToP3 = (LUMIVEX_GAMUT_BT709 << 8) | LUMIVEX_GAMUT_P3;
constexpr uint32_t kSmpteCToBt709 = (LUMIVEX_GAMUT_SMPTE_C << 8) | LUMIVEX_GAMUT_BT709;

// The traffic floor of a frame: one LUT copied, here targetLut into
// outputLut of a context (58,956 bytes).
void memcpyOneLut(benchmark::State& state) {
    Stream s(kFast);
    ItmContext* ctx = s.ctx.get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ctx);
        std::memcpy(ctx->outputLut, ctx->targetLut, sizeof ctx->outputLut);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sizeof ctx->outputLut));
}

// The call lock that both entry points take, uncontended: what it adds to
// every call, the frame without recalculation included.
void callLockUncontended(benchmark::State& state) {
    for (auto _ : state) {
        const lumivex::CallLock lock;
        benchmark::ClobberMemory();
    }
}

// One smoothing step of a whole LUT by one form, outside the driver.
void blendStep(benchmark::State& state, lumivex::BlendFn* blend) {
    Stream s(kFast);
    ItmContext* ctx = s.ctx.get();
    // A target of the codes of a recalculation, so that outputLut keeps moving.
    const FrameMetadata meta = videoFrame(3, kBt709ToBt709);
    inverseToneMapping(ctx, &meta, 0, 0.3f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ctx);
        blend(ctx->targetLut, ctx->outputLut, LUMIVEX_LUT_ENTRIES, 1);
        benchmark::ClobberMemory();
    }
}

void initStream(benchmark::State& state, const Engine& engine) {
    lumivex::bench::setLogFormatting(false);
    // initItm encodes under the gamut codes in force, which the calls of
    // other benchmarks leave behind: a BT.709 frame puts the pass-through
    // back in force first.
    engine.select();
    {
        Stream scratch(engine);
        const FrameMetadata meta = videoFrame(3, kBt709ToBt709);
        engine.frame(scratch.ctx.get(), &meta, 0, 0.3f);
    }
    Stream s(engine);
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.init(s.ctx.get(), 0));
        benchmark::ClobberMemory();
    }
}

// Steady video: no trigger fires, only the smoothing step runs. The frame
// counter is held below its threshold.
void frameWithoutRecalculation(benchmark::State& state, const Engine& engine, bool log) {
    lumivex::bench::setLogFormatting(log);
    Stream s(engine);
    const FrameMetadata meta = videoFrame(3, kBt709ToBt709);
    engine.frame(s.ctx.get(), &meta, 0, 0.3f);
    for (auto _ : state) {
        s.ctx->framesSinceRecalc = 1;
        benchmark::DoNotOptimize(engine.frame(s.ctx.get(), &meta, 0, 0.3f));
        benchmark::ClobberMemory();
    }
}

// Every frame recalculates: the headroom alternates between two values.
void recalculation(benchmark::State& state, const Engine& engine, bool log, int8_t status,
                   uint32_t gamutWord) {
    lumivex::bench::setLogFormatting(log);
    Stream s(engine);
    const FrameMetadata meta = videoFrame(status, gamutWord);
    float ratio = 0.30f;
    for (auto _ : state) {
        ratio = ratio == 0.30f ? 0.31f : 0.30f;
        benchmark::DoNotOptimize(engine.frame(s.ctx.get(), &meta, 0, ratio));
        benchmark::ClobberMemory();
    }
}

// One row of the summary: a call, measured on both engines.
// What a call must reach: at most `bound` memcpys of one LUT, at least
// `bound` times faster than the plain engine, or no slower than it.
struct Goal {
    enum Kind { kAtMostMemcpys, kAtLeastSpeedUp, kNoSlower } kind;
    double bound;
};

struct Call {
    const char* name;
    Goal goal;
    void (*run)(benchmark::State&, const Engine&, bool log);
    bool alsoTraced;  // measured on the fast engine with the log formatted, too
};

const Call kCalls[] = {
    {"frame without recalculation", {Goal::kAtMostMemcpys, 2.0},
     [](benchmark::State& st, const Engine& e, bool log) { frameWithoutRecalculation(st, e, log); }, true},
    {"recalculation, flat path", {Goal::kAtLeastSpeedUp, 8.0},
     [](benchmark::State& st, const Engine& e, bool log) { recalculation(st, e, log, 0, kBt709ToBt709); }, true},
    {"recalculation, curve path", {Goal::kAtLeastSpeedUp, 8.0},
     [](benchmark::State& st, const Engine& e, bool log) { recalculation(st, e, log, 3, kBt709ToBt709); }, true},
    {"recalculation, curve path BT.709->P3", {Goal::kAtLeastSpeedUp, 6.0},
     [](benchmark::State& st, const Engine& e, bool log) { recalculation(st, e, log, 3, kBt709ToP3); }, true},
    {"recalculation, curve path SMPTE-C->BT.709", {Goal::kAtLeastSpeedUp, 6.0},
     [](benchmark::State& st, const Engine& e, bool log) { recalculation(st, e, log, 3, kSmpteCToBt709); }, true},
    {"initItm", {Goal::kNoSlower, 1.0}, [](benchmark::State& st, const Engine& e, bool) { initStream(st, e); }, false},
};

const char kMemcpyName[] = "memcpy of one LUT";

std::string runName(const char* call, const Engine& engine, bool log) {
    return std::string(call) + "/" + engine.name() + (log ? "/log" : "");
}

// The console report, keeping the median real time of every benchmark (or
// its one run, without repetitions) in seconds.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal: the library leaves them to its own
    // reporter's flag, which a reporter of the program's does not see.
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single) continue;
            seconds_[run.run_name.str()] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    // 0 when the benchmark did not run (filtered out).
    double seconds(const std::string& name) const {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> seconds_;
};

// The goal as the summary prints it, and whether this run met it: "met",
// "missed", or "-" when a time it needs was not measured (filtered out).
void describeGoal(const Goal& goal, char* text, size_t size) {
    switch (goal.kind) {
        case Goal::kAtMostMemcpys: std::snprintf(text, size, "<= %.1fx memcpy", goal.bound); break;
        case Goal::kAtLeastSpeedUp: std::snprintf(text, size, ">= %.0fx faster", goal.bound); break;
        case Goal::kNoSlower: std::snprintf(text, size, "no slower"); break;
    }
}

const char* goalVerdict(const Goal& goal, double plain, double fast, double memcpy) {
    if (fast <= 0) return "-";
    switch (goal.kind) {
        case Goal::kAtMostMemcpys:
            if (memcpy <= 0) return "-";
            return fast / memcpy <= goal.bound ? "met" : "missed";
        case Goal::kAtLeastSpeedUp:
            if (plain <= 0) return "-";
            return plain / fast >= goal.bound ? "met" : "missed";
        case Goal::kNoSlower:
            if (plain <= 0) return "-";
            return fast <= plain ? "met" : "missed";
    }
    return "-";
}

void printSummary(const SummaryReporter& report) {
    const double memcpy = report.seconds(kMemcpyName);
    std::printf("\n%-42s %12s %12s %10s %14s   %-16s %s\n", "call (median real time, log off)", "plain", "fast",
                "speed-up", "fast/memcpy", "goal", "this run");
    if (memcpy > 0) std::printf("%-42s %12s %10.3f us %10s %14s\n", kMemcpyName, "", memcpy * 1e6, "", "1.00x");
    for (const Call& call : kCalls) {
        const double plain = report.seconds(runName(call.name, kPlain, false));
        const double fast = report.seconds(runName(call.name, kFast, false));
        if (plain <= 0 && fast <= 0) continue;
        char plainText[32] = "-";
        char fastText[32] = "-";
        char speedUp[32] = "-";
        char inMemcpys[32] = "-";
        if (plain > 0) std::snprintf(plainText, sizeof plainText, "%.3f us", plain * 1e6);
        if (fast > 0) std::snprintf(fastText, sizeof fastText, "%.3f us", fast * 1e6);
        if (plain > 0 && fast > 0) std::snprintf(speedUp, sizeof speedUp, "%.2fx", plain / fast);
        if (memcpy > 0 && fast > 0) std::snprintf(inMemcpys, sizeof inMemcpys, "%.2fx", fast / memcpy);
        char goal[32];
        describeGoal(call.goal, goal, sizeof goal);
        std::printf("%-42s %12s %12s %10s %14s   %-16s %s\n", call.name, plainText, fastText, speedUp, inMemcpys,
                    goal, goalVerdict(call.goal, plain, fast, memcpy));
    }

    // What each level adds over the one below it: a level whose forms do not
    // pay shows here.
    std::printf("\n%-42s", "call at each level (median real time, us)");
    for (const Engine& engine : kEngines) std::printf(" %10s", engine.name());
    std::printf("\n");
    for (const Call& call : kCalls) {
        std::printf("%-42s", call.name);
        for (const Engine& engine : kEngines) {
            const double t = report.seconds(runName(call.name, engine, false));
            if (t > 0) {
                std::printf(" %10.3f", t * 1e6);
            } else {
                std::printf(" %10s", "-");
            }
        }
        std::printf("\n");
    }
}

void registerBenchmarks() {
    benchmark::RegisterBenchmark(kMemcpyName, memcpyOneLut)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("call lock, uncontended", callLockUncontended);
    for (const auto& form : lumivex::blendForms()) {
        if (form.level > lumivex::processorKernelLevel()) continue;
        benchmark::RegisterBenchmark((std::string("blend step alone/") + form.name).c_str(), blendStep, form.run)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const Call& call : kCalls) {
        for (const Engine& engine : kEngines) {
            benchmark::RegisterBenchmark(runName(call.name, engine, false).c_str(),
                                         [&call, &engine](benchmark::State& st) { call.run(st, engine, false); })
                ->Unit(benchmark::kMicrosecond);
        }
        // The fast engine once more with every log line formatted, as when
        // tracing is on.
        if (call.alsoTraced) {
            benchmark::RegisterBenchmark(runName(call.name, kFast, true).c_str(),
                                         [&call](benchmark::State& st) { call.run(st, kFast, true); })
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Median of 9 repetitions unless the command line sets the repetitions.
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) repetitionsGiven = true;
    }
    char repetitions[] = "--benchmark_repetitions=9";
    char aggregatesOnly[] = "--benchmark_display_aggregates_only=true";
    if (!repetitionsGiven) {
        args.push_back(repetitions);
        args.push_back(aggregatesOnly);
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    registerBenchmarks();
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
