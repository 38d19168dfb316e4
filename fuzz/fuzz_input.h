// The byte language of the entry-point fuzzer, shared by the fuzz target and
// the seed writer. An input is read front to back; a value the input has run
// out of reads as zero, and the input ends when no byte is left for an opcode.
//
//   header   contexts = 1 + byte % 3, and the kernel level: the
//            (byte / 3 % n)-th of the n levels this processor runs, lowest
//            first (engine/kernel_choice.h); then per context a fill byte and an
//            8-byte lastFrameTime (the host memory initItm finds), after
//            which every context is passed to initItm
//   op byte  op % kOpCount selects one of the operations below
//
//   kOpCall     target, flag, ratio, clock           one inverseToneMapping call
//   kOpRun      count, target, flag, ratio, clock    1 + count % 32 such calls
//   kOpInit     target, mode, initParam(4)           initItm; mode 1 first refills
//                                                    the context: fill, lastFrameTime(8)
//   kOpField    field, value                         sets one metadata field
//   kOpHistogram which, pattern, parameters          fills one or both histograms
//   kOpPatch    offset(2), length, bytes             overwrites metadata bytes
//   kOpFrame    2084 bytes                           the whole metadata block
//
// target: bits 0-1 choose the context (modulo the count); bits 2-4 all set
// pass a null metadata pointer; bits 5-7 all set pass a null context.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumivex::fuzz {

enum Op : uint8_t {
    kOpCall = 0,
    kOpRun = 1,
    kOpInit = 2,
    kOpField = 3,
    kOpHistogram = 4,
    kOpPatch = 5,
    kOpFrame = 6,
};
inline constexpr uint8_t kOpCount = 7;

// Most calls an input may make (initItm included), so that one input stays
// cheap; the rest of a longer input is ignored.
inline constexpr int kMaxCallsPerInput = 64;

inline constexpr uint8_t kNullMetadataBits = 0x1Cu;
inline constexpr uint8_t kNullContextBits = 0xE0u;

// flag byte % 8: 0-3 give 0, 4-5 give 1, 6 gives 2, 7 reads a raw u32.
inline constexpr uint8_t kFlagRaw = 7;

// ratio byte below kRatioSpecialBase: kRatioCommon[byte % 16]; from there on
// kRatioSpecial[byte - kRatioSpecialBase], whose last entry reads a raw f32.
inline constexpr uint8_t kRatioSpecialBase = 0xE0;
inline constexpr float kRatioCommon[16] = {1.0f, 0.5f,  0.25f, 0.125f, 0.8f, 0.6f, 0.4f,  0.3f,
                                           0.2f, 0.1f,  0.05f, 1.5f,   2.0f, 0.9f, 0.7f,  0.35f};
// Bit patterns: NaNs of both signs, quiet and signalling, infinities, zeros,
// denormals, the float limits and a few negative or extreme values.
inline constexpr uint32_t kRatioSpecial[32] = {
    0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0xFFBFFFFFu, 0x7F800000u, 0xFF800000u, 0x00000000u,
    0x80000000u, 0x00000001u, 0x80000001u, 0x00800000u, 0x80800000u, 0x7F7FFFFFu, 0xFF7FFFFFu,
    0xBF800000u, 0xBF000000u, 0x0DA24260u /* 1e-30 */, 0x7149F2CAu /* 1e30 */,
    0x3A83126Fu /* 0.001 */, 0x33D6BF95u /* 1e-7 */, 0x3F7FFFFFu, 0x3F800001u, 0x41000000u,
    0x3E000000u, 0x3DCCCCCDu, 0xC2C80000u /* -100 */, 0x4B800000u /* 2^24 */, 0x007FFFFFu,
    0x3C23D70Au /* 0.01 */, 0x3E4CCCCDu /* 0.2 */, 0x3E19999Au /* 0.15 */, 0u /* raw */};
inline constexpr uint8_t kRatioRawIndex = 31;

// clock byte % 11: the step added to the fuzzer's clock before the call, or
// the value it is set to.
enum ClockStep : uint8_t {
    kClockFrame = 0,       // +33,333 us
    kClockPause = 1,       // +501,000 us, exactly the pause
    kClockJustShort = 2,   // +500,999 us
    kClockStill = 3,       // +0
    kClockBack = 4,        // -33,333 us
    kClockBackFar = 5,     // -10 minutes
    kClockHuge = 6,        // +INT64_MAX (wraps)
    kClockSetMin = 7,      // set to INT64_MIN
    kClockSetMax = 8,      // set to INT64_MAX
    kClockRawStep = 9,     // + raw i64
    kClockRawSet = 10,     // set to raw i64
};
inline constexpr uint8_t kClockCount = 11;

// field byte % 9, each followed by its value bytes.
enum Field : uint8_t {
    kFieldModeTag = 0,        // 1 byte: % 4 gives video, camera preview, raw u32, zero
    kFieldStatusWord = 1,     // i32
    kFieldVideoStatus = 2,    // i8
    kFieldZoomWord = 3,       // u32
    kFieldVideoMaxRatio = 4,  // i8
    kFieldCapLevel = 5,       // i16
    kFieldSceneWord = 6,      // i32
    kFieldRaiseBaseline = 7,  // i8
    kFieldGamut = 8,          // 1 byte: high and low nibble % 4 pick input and
                              // output among BT.709, SMPTE-C, P3 and a raw byte
};
inline constexpr uint8_t kFieldCount = 9;

// which byte: 0 primary, 1 secondary, 2 or 3 both. pattern byte % 8:
enum Pattern : uint8_t {
    kPatternZero = 0,    //
    kPatternFlat = 1,    // u32 in every bin
    kPatternRamp = 2,    // u16 base, u16 slope: base + slope * bin
    kPatternSpike = 3,   // u8 bin, u32 count, zero elsewhere
    kPatternSplit = 4,   // u8 split, u16 below, u16 from the split up
    kPatternFull = 5,    // 0xFFFFFFFF everywhere: every 32-bit total wraps
    kPatternRaw = 6,     // 1024 raw bytes
    kPatternBright = 7,  // u8 split, u32 from the split up, zero below
};
inline constexpr uint8_t kPatternCount = 8;

// Reads an input front to back; past the end every value is zero.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    template <typename T>
    T value() {
        unsigned char raw[sizeof(T)] = {};
        for (size_t i = 0; i < sizeof(T); ++i) raw[i] = byte();
        T v;
        __builtin_memcpy(&v, raw, sizeof v);
        return v;
    }

    // Copies up to n bytes into out; the bytes past the end of the input are
    // left as they were. Returns how many were copied.
    size_t bytes(void* out, size_t n) {
        const size_t left = pos_ < size_ ? size_ - pos_ : 0;
        const size_t k = n < left ? n : left;
        if (k != 0) __builtin_memcpy(out, data_ + pos_, k);
        pos_ += k;
        return k;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace lumivex::fuzz
