// Calls from several threads, each on its own context, with initItm calls
// among them, give exactly the results of one serial order of the same calls:
// the order in which the engine's call lock was taken. The log seam records
// that order (the first line of every call is written under the lock), and a
// serial replay in that order must reproduce every stream's results, every
// log line and the process-wide values. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <latch>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "lumivex.h"
#include "support/call_order_logger.h"
#include "support/engine_test_state.h"
#include "platform/scripted_clock.h"

namespace lumivex {
namespace {

using test::StreamLine;

constexpr int kStreams = 4;
constexpr int kCallsPerStream = 240;
constexpr int64_t kStartMicros = 1'700'000'000'000'000;
constexpr int64_t kFrameMicros = 33333;

// One call a stream makes: a re-initialisation or a frame.
struct Call {
    bool init;
    int32_t initParam;
    FrameMetadata meta;
    uint32_t frameFlag;
    float ratio;
};

FrameMetadata sceneFrame(uint32_t modeTag, uint32_t gamutWord, int k) {
    FrameMetadata m;
    std::memset(&m, 0, sizeof m);
    m.modeTag = modeTag;
    m.gamutWord = gamutWord;
    // A bright, spread scene whose shape drifts from frame to frame, so the
    // curve path runs and its results differ between frames.
    const uint32_t tilt = 4u + static_cast<uint32_t>(k % 9);
    for (int i = 0; i < LUMIVEX_HISTOGRAM_BINS; ++i) {
        m.primaryHistogram.bins[i] = 900u + tilt * static_cast<uint32_t>(i);
        m.secondaryHistogram.bins[i] = 400u + static_cast<uint32_t>((i * 7 + k) % 50);
    }
    return m;
}

// The k-th call of each stream. Every stream starts with initItm and resets
// itself now and then; the two video streams ramp toward different maximum
// ratios, which they share; all four use different gamut pairs.
Call scriptedCall(int stream, int k) {
    Call c{};
    c.init = k == 0;
    c.initParam = k;
    switch (stream) {
        case 0:  // video, BT.709 to P3, maximum ratio 3.0
            c.init = c.init || k % 60 == 0;
            c.meta = sceneFrame(LUMIVEX_MODE_VIDEO, 0x010Cu, k);
            c.meta.videoStatus = 3;
            c.meta.videoMaxRatio = 30;
            c.ratio = (k / 10) % 2 == 0 ? 0.5f : 0.45f;
            break;
        case 1:  // video, P3 to BT.709, maximum ratio 2.0, now and then applied at once
            c.meta = sceneFrame(LUMIVEX_MODE_VIDEO, 0x0C01u, k);
            c.meta.videoStatus = k % 40 == 0 ? 1 : 3;
            c.meta.videoMaxRatio = 20;
            c.ratio = 0.3f;
            c.frameFlag = static_cast<uint32_t>(k % 2);
            break;
        case 2:  // camera preview, SMPTE-C to P3, a scene change every 15 frames
            c.meta = sceneFrame(LUMIVEX_MODE_CAMERA_PREVIEW, 0x050Cu, k);
            c.meta.statusWord = 3;
            c.meta.sceneWord = (k / 15) << 8;
            c.meta.raiseBaseline = 20;  // the top byte of sceneWord
            c.ratio = 0.6f;
            break;
        default:  // camera preview, P3 to SMPTE-C, statuses 0 and 2, resets and rejected calls
            c.init = c.init || k % 30 == 0;
            c.meta = sceneFrame(LUMIVEX_MODE_CAMERA_PREVIEW, 0x0C05u, k);
            c.meta.statusWord = k % 3 == 0 ? 0 : 2;
            c.ratio = k % 50 == 7 ? 0.0f : 0.25f;
            break;
    }
    return c;
}

int32_t perform(ItmContext& ctx, const Call& c) {
    if (c.init) return initItm(&ctx, c.initParam);
    return inverseToneMapping(&ctx, &c.meta, c.frameFlag, c.ratio);
}

// FNV-1a over the context's 64-bit words: one value per call stands for the
// whole context after it.
uint64_t hashContext(const ItmContext& ctx) {
    static_assert(sizeof(ItmContext) % 8 == 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&ctx);
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < sizeof ctx; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        h = (h ^ w) * 1099511628211ull;
    }
    return h;
}

struct Outcome {
    int32_t result;
    uint64_t contextHash;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "result " << o.result << ", context hash " << std::hex << o.contextHash << std::dec;
}

// Everything a run leaves behind.
struct CallRun {
    std::array<std::vector<Outcome>, kStreams> outcomes;
    std::array<std::unique_ptr<ItmContext>, kStreams> contexts;
    std::vector<StreamLine> log;
    test::ProcessStateSnapshot processState;
};

void startRun(CallRun& run) {
    test::resetProcessState();
    setScriptedClock(kStartMicros, kFrameMicros);
    test::clearStreamLog();
    for (auto& ctx : run.contexts) ctx = test::makeContext(0);
}

void finishRun(CallRun& run) {
    run.log = test::streamLog();
    run.processState = test::ProcessStateSnapshot::take();
    test::clearStreamLog();
    test::resetProcessState();
}

// All streams at once, one thread each.
void runConcurrently(CallRun& run) {
    startRun(run);
    std::latch start(kStreams);
    std::vector<std::thread> threads;
    for (int s = 0; s < kStreams; ++s) {
        threads.emplace_back([&run, &start, s] {
            test::setCallingStream(s);
            ItmContext& ctx = *run.contexts[s];
            start.arrive_and_wait();
            for (int k = 0; k < kCallsPerStream; ++k) {
                const int32_t r = perform(ctx, scriptedCall(s, k));
                run.outcomes[s].push_back({r, hashContext(ctx)});
            }
        });
    }
    for (auto& t : threads) t.join();
    finishRun(run);
}

// The same calls on one thread, the streams taking turns in the given order.
void runSerially(CallRun& run, const std::vector<int>& order) {
    startRun(run);
    std::array<int, kStreams> next{};
    for (int s : order) {
        test::setCallingStream(s);
        ItmContext& ctx = *run.contexts[s];
        const int32_t r = perform(ctx, scriptedCall(s, next[s]++));
        run.outcomes[s].push_back({r, hashContext(ctx)});
    }
    test::setCallingStream(-1);
    finishRun(run);
}

// The order in which the calls took the lock: the stream of every call's
// first line ("begin" for a frame, the banner's first line for initItm).
std::vector<int> lockOrder(const std::vector<StreamLine>& log) {
    std::vector<int> order;
    for (const StreamLine& line : log) {
        if (line.text.rfind("============ begin ", 0) == 0 || line.text.rfind("============ Complie Time:", 0) == 0) {
            order.push_back(line.stream);
        }
    }
    return order;
}

std::vector<int> roundRobin() {
    std::vector<int> order;
    for (int k = 0; k < kCallsPerStream; ++k)
        for (int s = 0; s < kStreams; ++s) order.push_back(s);
    return order;
}

std::vector<int> oneStreamAfterAnother() {
    std::vector<int> order;
    for (int s = 0; s < kStreams; ++s)
        for (int k = 0; k < kCallsPerStream; ++k) order.push_back(s);
    return order;
}

TEST(ConcurrentCalls, EqualASerialReplayInTheOrderTheLockWasTaken) {
    CallRun concurrent;
    runConcurrently(concurrent);

    const std::vector<int> order = lockOrder(concurrent.log);
    ASSERT_EQ(order.size(), static_cast<size_t>(kStreams * kCallsPerStream));
    std::array<int, kStreams> calls{};
    int handovers = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_GE(order[i], 0);
        ASSERT_LT(order[i], kStreams);
        ++calls[order[i]];
        if (i > 0 && order[i] != order[i - 1]) ++handovers;
    }
    for (int s = 0; s < kStreams; ++s) EXPECT_EQ(calls[s], kCallsPerStream) << "stream " << s;
    // With fewer than kStreams - 1 handovers the threads never overlapped and
    // nothing concurrent was tested.
    ASSERT_GT(handovers, kStreams - 1) << "the threads ran one after another";
    std::printf("lock handed between streams %d times in %zu calls\n", handovers, order.size());

    CallRun serial;
    runSerially(serial, order);
    for (int s = 0; s < kStreams; ++s) {
        ASSERT_EQ(concurrent.outcomes[s].size(), serial.outcomes[s].size());
        for (int k = 0; k < kCallsPerStream; ++k) {
            ASSERT_EQ(concurrent.outcomes[s][k], serial.outcomes[s][k]) << "stream " << s << ", call " << k;
        }
        EXPECT_TRUE(test::sameBytes(*concurrent.contexts[s], *serial.contexts[s])) << "stream " << s;
    }
    // Every line, with its stream, in the same order: no call's lines were
    // interleaved with another's.
    ASSERT_EQ(concurrent.log.size(), serial.log.size());
    for (size_t i = 0; i < serial.log.size(); ++i) {
        ASSERT_EQ(concurrent.log[i], serial.log[i]) << "line " << i;
    }
    EXPECT_TRUE(concurrent.processState == serial.processState);
}

// The streams influence each other (shared ramp, mode tag, gamut codes, clock),
// so results depend on the order of the calls and the replay above could not
// match by chance.
TEST(ConcurrentCalls, SerialResultsDependOnTheOrder) {
    CallRun turns;
    runSerially(turns, roundRobin());
    CallRun blocks;
    runSerially(blocks, oneStreamAfterAnother());
    int streamsThatDiffer = 0;
    for (int s = 0; s < kStreams; ++s) {
        if (turns.outcomes[s] != blocks.outcomes[s]) ++streamsThatDiffer;
    }
    EXPECT_GE(streamsThatDiffer, 2);
    // Accepted frames and rejected ones both occur.
    int rejected = 0;
    for (const Outcome& o : turns.outcomes[3]) rejected += o.result == -1;
    EXPECT_GT(rejected, 0);
}

}  // namespace
}  // namespace lumivex
