// Frame metadata as video and camera-preview hosts fill it, and a fixture
// that runs frames through the driver with a scripted clock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "lumivex.h"
#include "support/context_fixture.h"
#include "support/recording_logger.h"
#include "platform/scripted_clock.h"

namespace lumivex::test {

// Clearing the whole struct first leaves every field not set here at zero, so the histograms are
// empty until a test fills them. The ratio is in tenths: 30 allows a boost of up to 3.0.
inline FrameMetadata videoFrame(int8_t status, int8_t maxRatioTenths, uint32_t gamutWord = 0x0101u) {
    FrameMetadata m;
    std::memset(&m, 0, sizeof m);
    m.modeTag = LUMIVEX_MODE_VIDEO;
    m.videoStatus = status;
    m.videoMaxRatio = maxRatioTenths;
    m.gamutWord = gamutWord;
    return m;
}

inline FrameMetadata previewFrame(int32_t statusWord, int8_t raiseBaseline, uint32_t gamutWord = 0x0101u) {
    FrameMetadata m;
    std::memset(&m, 0, sizeof m);
    m.modeTag = LUMIVEX_MODE_CAMERA_PREVIEW;
    m.statusWord = statusWord;
    m.raiseBaseline = raiseBaseline;
    m.gamutWord = gamutWord;
    return m;
}

inline FrameMetadata otherModeFrame(uint32_t tag = 0x41414141u) {
    FrameMetadata m;
    std::memset(&m, 0, sizeof m);
    m.modeTag = tag;
    m.gamutWord = 0x0101u;
    return m;
}

// 33 ms between frames: never a pause.
inline constexpr int64_t kFrameMicros = 33333;
// Any fixed start would keep runs repeatable, since each clock read advances by the scripted step
// and not by real time.
inline constexpr int64_t kStartMicros = 1'700'000'000'000'000;

class DriverTest : public ContextFixture<> {
protected:
    // The clock is scripted before the base set-up, so a read made there already gets scripted
    // time. The log is cleared last, so a test starts without the lines of the set-up.
    void SetUp() override {
        setScriptedClock(kStartMicros, kFrameMicros);
        ContextFixture::SetUp();
        clearRecordedLog();
    }

    // Runs one frame with a fresh log; returns the engine's result.
    int32_t frame(const FrameMetadata& meta, float ratio, uint32_t flag = 0) {
        clearRecordedLog();
        return inverseToneMapping(ctx.get(), &meta, flag, ratio);
    }

    // Matches the whole formatted line; loggedPrefix serves lines whose tail varies. After
    // frame(), both see only that frame's lines.
    bool logged(const std::string& text) const {
        const auto& lines = recordedLog();
        return std::any_of(lines.begin(), lines.end(), [&](const LogLine& l) { return l.text == text; });
    }
    bool loggedPrefix(const std::string& prefix) const {
        const auto& lines = recordedLog();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const LogLine& l) { return l.text.rfind(prefix, 0) == 0; });
    }
    bool recalculated() const { return logged("=====reCalculate Lut"); }
    // Compares bytes without a tolerance, so a difference in the last bit of one entry makes it
    // false.
    bool outputIsTarget() const {
        return std::memcmp(ctx->outputLut, ctx->targetLut, sizeof ctx->outputLut) == 0;
    }
};

}  // namespace lumivex::test
