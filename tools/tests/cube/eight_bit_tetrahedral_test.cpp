// The integer forms of the engine's LUT over 8-bit colours against the plain
// form (LutApplier on Lut3d::fromCodes, in doubles), with zero tolerance,
// over every code triple the apply can see (all 256^3), for tables that
// reach the codes' extremes.
#include "cube/eight_bit_tetrahedral.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cube/lut3d.h"
#include "platform/kernel_level.h"

namespace lumivex::tool::test {
namespace {

struct NamedLut {
    const char* name;
    LutCodes codes;
};

std::vector<NamedLut> tables() {
    std::vector<NamedLut> all(3);
    std::mt19937 random(20261225);
    std::uniform_int_distribution<uint32_t> anyCode(0, 1023);
    all[0].name = "random codes";
    for (LutEntry& e : all[0].codes) e = {anyCode(random), anyCode(random), anyCode(random)};
    // Neighbours as far apart as the codes go: the largest weighted sums and
    // every corner of a cell different from the others.
    all[1].name = "0 and 1023 alternating";
    for (size_t i = 0; i < kEntries; ++i) {
        const uint32_t hi = (i % 2 == 0) ? 1023 : 0;
        all[1].codes[i] = {hi, 1023 - hi, (i / 17) % 2 == 0 ? 1023u : 0u};
    }
    all[2].name = "all 1023";
    for (LutEntry& e : all[2].codes) e = {1023, 1023, 1023};
    return all;
}

// Calls check(form) for every form of the row this processor runs, the
// plain one included, under a trace naming it; says which ones it skips.
template <typename Check>
void forEachRowFormThatRuns(Check check) {
    for (const KernelForm<EightBitRowFn>& form : eightBitRowForms()) {
        if (form.level > processorKernelLevel()) {
            std::printf("[  SKIPPED ] form %s: this processor lacks level %s\n", form.name,
                        kernelLevelName(form.level));
            continue;
        }
        SCOPED_TRACE(std::string("form ") + form.name);
        check(form);
    }
}

// The table as the choice reads it: the plain form first, at level kPlain
// (the one every processor runs), the levels rising after it.
TEST(EightBitTetrahedral, FormsStartWithThePlainOneAndRiseInLevel) {
    const auto forms = eightBitRowForms();
    ASSERT_FALSE(forms.empty());
    EXPECT_STREQ(forms[0].name, "plain");
    EXPECT_EQ(forms[0].level, KernelLevel::kPlain);
    for (size_t i = 1; i < forms.size(); ++i) EXPECT_LT(forms[i - 1].level, forms[i].level) << forms[i].name;
}

// Every triple: one row per blue code, red fastest then green; each form
// against the doubles of LutApplier.
TEST(EightBitTetrahedral, EqualsThePlainFormOnEveryCodeTriple) {
    std::vector<uint16_t> in(256 * 256 * 3), plain(in.size()), fastOut(in.size());
    for (const NamedLut& lut : tables()) {
        SCOPED_TRACE(lut.name);
        const Lut3d table = Lut3d::fromCodes(lut.codes);
        const LutApplier reference(table, Interpolation::Tetrahedral);
        const EightBitLutApplier fast(lut.codes);
        ASSERT_TRUE(fast.usable());
        forEachRowFormThatRuns([&](const KernelForm<EightBitRowFn>& form) {
            size_t differing = 0;
            for (uint32_t b = 0; b < 256; ++b) {
                for (uint32_t i = 0; i < 256 * 256; ++i) {
                    in[3 * i] = static_cast<uint16_t>(i % 256);
                    in[3 * i + 1] = static_cast<uint16_t>(i / 256);
                    in[3 * i + 2] = static_cast<uint16_t>(b);
                }
                reference.applyRow(in.data(), 255, plain.data(), 256 * 256);
                form.run(fast, in.data(), fastOut.data(), 256 * 256);
                for (size_t k = 0; k < in.size(); ++k) {
                    if (fastOut[k] == plain[k]) continue;
                    if (++differing < 4)
                        ADD_FAILURE() << "r g b " << in[k / 3 * 3] << " " << in[k / 3 * 3 + 1] << " " << b
                                      << " channel " << k % 3 << ": plain " << plain[k] << ", " << form.name << " "
                                      << fastOut[k];
                }
            }
            EXPECT_EQ(differing, 0u);
        });
    }
}

// Rows of every length up to a few vectors (the vector form leaves a tail
// to the plain one), starting anywhere, and samples above 255, which count
// as 255 as in the plain form; nothing is written past the row. Each form,
// and the row by the chosen one.
TEST(EightBitTetrahedral, RowsOfAnyLengthAndSamplesAbove255) {
    const NamedLut lut = tables()[0];
    const Lut3d table = Lut3d::fromCodes(lut.codes);
    const LutApplier reference(table, Interpolation::Tetrahedral);
    const EightBitLutApplier fast(lut.codes);
    std::mt19937 random(7);
    std::vector<uint16_t> in(3 * 40);
    for (uint16_t& v : in) v = static_cast<uint16_t>(random() % 300);
    in[5] = 65535;
    const auto chosen = [](const EightBitLutApplier& applier, const uint16_t* from, uint16_t* to, uint32_t width) {
        applier.applyRow(from, to, width);
    };
    std::vector<KernelForm<EightBitRowFn>> forms = {{"chosen", KernelLevel::kPlain, chosen}};
    forEachRowFormThatRuns([&](const KernelForm<EightBitRowFn>& form) { forms.push_back(form); });
    for (const KernelForm<EightBitRowFn>& form : forms)
        for (uint32_t start = 0; start < 3; ++start)
            for (uint32_t width = 0; width + start <= 40; ++width) {
                std::vector<uint16_t> plain(3 * 41, 7), fastOut(3 * 41, 7);
                reference.applyRow(in.data() + 3 * start, 255, plain.data(), width);
                form.run(fast, in.data() + 3 * start, fastOut.data(), width);
                EXPECT_EQ(fastOut, plain) << form.name << ": start " << start << ", width " << width;
            }
}

// Codes above 1023 do not fit the packed table: the caller is told to take
// the plain form.
TEST(EightBitTetrahedral, CodesAbove1023AreLeftToThePlainForm) {
    LutCodes codes{};
    EXPECT_TRUE(EightBitLutApplier(codes).usable());
    codes[100].g = 1024;
    EXPECT_FALSE(EightBitLutApplier(codes).usable());
}

// Any channel of any entry above 1023 leaves the table to the plain form:
// the vector form keeps 10 bits a channel, and sampleOf's sums assume codes
// of at most 1023. Each channel alone, at the first, a middle and the last
// entry, just above the limit and far above it; 1023 everywhere is usable.
TEST(EightBitTetrahedral, AnyChannelAbove1023AnywhereLeavesThePlainForm) {
    uint32_t LutEntry::*const channels[] = {&LutEntry::r, &LutEntry::g, &LutEntry::b};
    const size_t entries[] = {0, lutIndex(8, 3, 11), kEntries - 1};
    const uint32_t values[] = {1024, 2047, 65535, 0xFFFFFFFFu};
    LutCodes full{};
    for (LutEntry& e : full) e = {1023, 1023, 1023};
    EXPECT_TRUE(EightBitLutApplier(full).usable());
    for (const auto channel : channels)
        for (const size_t entry : entries)
            for (const uint32_t value : values) {
                LutCodes codes = full;
                codes[entry].*channel = value;
                EXPECT_FALSE(EightBitLutApplier(codes).usable())
                    << "entry " << entry << ", channel " << (channel == &LutEntry::r ? "r" : channel == &LutEntry::g ? "g" : "b")
                    << " = " << value;
            }
}

// The rounding: round(257 N / 1023) for every N, from the exact rational.
TEST(EightBitTetrahedral, SampleOfRoundsEveryWeightedSum) {
    for (uint32_t n = 0; n <= 255 * 1023; ++n) {
        // s - 1/2 <= 257N / 1023 < s + 1/2, times 2 x 1023.
        const int64_t twice = 2 * 257 * int64_t{n};
        const int64_t s = EightBitLutApplier::sampleOf(n);
        ASSERT_LE((2 * s - 1) * 1023, twice) << n;
        ASSERT_LT(twice, (2 * s + 1) * 1023) << n;
    }
}

}  // namespace
}  // namespace lumivex::tool::test
