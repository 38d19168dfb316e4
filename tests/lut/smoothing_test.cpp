#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/lut_grid.h"
#include "lut/smoothing.h"
#include "support/kernel_forms.h"

namespace lumivex {
namespace {

TEST(SmoothCode, KnownSteps) {
    struct Step {
        uint32_t output, target, next;
    };
    for (const Step& s : {Step{1000, 0, 800}, Step{0, 1023, 204}, Step{1023, 1023, 1023},
                          Step{510, 514, 510}, Step{514, 510, 513}, Step{513, 510, 512},
                          Step{512, 510, 511}, Step{511, 510, 510}, Step{510, 510, 510}}) {
        EXPECT_EQ(smoothCode(s.output, s.target), s.next) << s.output << " -> " << s.target;
    }
}

TEST(SmoothCode, EqualsTheSinglePrecisionBlendForEveryCodePair) {
    for (uint32_t o = 0; o <= 1023; ++o) {
        for (uint32_t t = 0; t <= 1023; ++t) {
            const float blended = 0.8f * static_cast<float>(o) + 0.2f * static_cast<float>(t);
            ASSERT_EQ(smoothCode(o, t), static_cast<uint32_t>(blended)) << o << ", " << t;
        }
    }
}

TEST(SmoothCode, FallsReachTheTargetAndRisesStopOneToFourShort) {
    for (uint32_t target : {0u, 1u, 300u, 1023u}) {
        uint32_t code = 1023;
        for (int step = 0; step < 60; ++step) code = smoothCode(code, target);
        EXPECT_EQ(code, target);
    }
    for (uint32_t target : {5u, 6u, 7u, 8u, 9u, 512u, 1023u}) {
        uint32_t code = 0;
        for (int step = 0; step < 60; ++step) code = smoothCode(code, target);
        EXPECT_GE(target - code, 1u) << target;
        EXPECT_LE(target - code, 4u) << target;
        EXPECT_EQ(smoothCode(code, target), code) << "settled";
    }
}

// Codes above 1023 (a host may leave any u32 in a table) step by
// floor((4o + t) / 5) of the 64-bit sum; in 32 bits 4o + t would wrap.
struct WideStep {
    uint32_t output, target, next;
};
constexpr WideStep kWideSteps[] = {
    {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},  // 5 (2^32 - 1) / 5; wrapped: 858993458
    {0xFFFFFFFFu, 0u, 3435973836u},           // (2^34 - 4) / 5; wrapped: 858993458
    {0xFFFFFFFFu, 1023u, 3435974040u},        // (2^34 + 1019) / 5; wrapped: 203
    {0x40000000u, 0u, 858993459u},            // 2^32 / 5; wrapped: 0
    {0x3FFFFFFFu, 4u, 858993459u},            // (2^32 - 4 + 4) / 5; wrapped: 0
    {0x80000000u, 0x80000000u, 0x80000000u},  // 5 x 2^31 / 5; wrapped: 429496729
    {1024u, 0xFFFFFFFFu, 858994278u},         // (2^32 + 4095) / 5; wrapped: 819
};

TEST(SmoothCode, WideCodesStepByTheirSixtyFourBitSum) {
    for (const WideStep& s : kWideSteps) {
        EXPECT_EQ(smoothCode(s.output, s.target), s.next) << s.output << " -> " << s.target;
    }
}

// The x86 vector forms divide 4o + t by 5 as (s * 0x3334) >> 16, one 16-bit
// multiply-high. Codes of 0..1023 give s <= 4 * 1023 + 1023 = 5115; the form
// holds for every s below 2^14 and first fails at 2^14 itself.
TEST(SmoothCode, MultiplyHighDividesEverySumOfTwoCodesByFive) {
    EXPECT_LT(4u * 1023u + 1023u, 1u << 14);
    for (uint32_t s = 0; s < (1u << 14); ++s) {
        ASSERT_EQ((s * 0x3334u) >> 16, s / 5u) << s;
    }
    uint32_t firstMiss = 0;
    for (uint32_t s = 0; s < (1u << 16) && firstMiss == 0; ++s) {
        if ((s * 0x3334u) >> 16 != s / 5u) firstMiss = s;
    }
    EXPECT_EQ(firstMiss, 1u << 14);
}

// The NEON form divides by a doubling multiply-high of 16-bit lanes,
// (2 s 6554) >> 16: the multiplier above, 2 x 6554 = 0x3334, so the same
// quotients, and no lane saturates (2 x 5115 x 6554 is far below 2^31).
TEST(SmoothCode, DoublingMultiplyHighOfSixteenBitLanesDividesEverySumOfTwoCodesByFive) {
    EXPECT_EQ(2u * 6554u, 0x3334u);
    EXPECT_LT(2u * 5115u * 6554u, 1u << 31);
    for (uint32_t s = 0; s <= 4u * 1023u + 1023u; ++s) {
        ASSERT_EQ((2 * s * 6554u) >> 16, s / 5u) << s;
    }
}

using BlendForm = test::FormUnderTest<BlendFn>;

// A gradual recalculation takes two steps in one pass, a steady frame one;
// the forms also take any other count.
constexpr int kStepCounts[] = {1, 2, 3};

uint32_t smoothCodeSteps(uint32_t output, uint32_t target, int steps) {
    for (int step = 0; step < steps; ++step) output = smoothCode(output, target);
    return output;
}

// Codes are set and read by their place among the 3 x entries codes of a table.
uint32_t codeAt(const std::vector<LutEntry>& lut, size_t k) {
    const LutEntry& e = lut[k / 3];
    return k % 3 == 0 ? e.r : k % 3 == 1 ? e.g : e.b;
}
void setCode(std::vector<LutEntry>& lut, size_t k, uint32_t v) {
    LutEntry& e = lut[k / 3];
    (k % 3 == 0 ? e.r : k % 3 == 1 ? e.g : e.b) = v;
}

class VectorBlend : public ::testing::TestWithParam<BlendForm> {
protected:
    void SetUp() override {
        if (!GetParam().runsHere) GTEST_SKIP() << GetParam().name << " does not run on this processor";
    }

    // Runs the form under test and the plain form on copies of the same
    // tables, for one and for two steps, and expects the same codes, and the
    // target left as it was.
    static void expectSameAsPlain(const std::vector<LutEntry>& target, const std::vector<LutEntry>& output,
                                  const std::string& what) {
        ASSERT_EQ(target.size(), output.size());
        const int entries = static_cast<int>(output.size());
        for (const int steps : kStepCounts) {
            std::vector<LutEntry> fast = output;
            std::vector<LutEntry> plain = output;
            std::vector<LutEntry> targetSeen = target;
            GetParam().run(targetSeen.data(), fast.data(), entries, steps);
            blendEntriesPlain(target.data(), plain.data(), entries, steps);
            for (size_t k = 0; k < 3 * output.size(); ++k) {
                ASSERT_EQ(codeAt(fast, k), codeAt(plain, k))
                    << what << ", " << steps << " steps: code " << k << " of " << 3 * output.size()
                    << ", o = " << codeAt(output, k) << ", t = " << codeAt(target, k);
                ASSERT_EQ(codeAt(plain, k), smoothCodeSteps(codeAt(output, k), codeAt(target, k), steps));
                ASSERT_EQ(codeAt(targetSeen, k), codeAt(target, k)) << what << ": target code " << k;
            }
        }
    }

    static std::vector<LutEntry> randomCodes(size_t entries, std::mt19937& rng, uint32_t maxCode) {
        std::vector<LutEntry> lut(entries);
        std::uniform_int_distribution<uint32_t> code(0, maxCode);
        for (LutEntry& e : lut) e = {code(rng), code(rng), code(rng)};
        return lut;
    }
};

TEST_P(VectorBlend, EqualsThePlainFormForEveryCodePair) {
    // Code k of the tables holds o = k / 1024 and t = k % 1024.
    constexpr size_t kPairs = 1024u * 1024u;
    const size_t entries = (kPairs + 2) / 3;
    std::vector<LutEntry> output(entries, LutEntry{0, 0, 0});
    std::vector<LutEntry> target(entries, LutEntry{0, 0, 0});
    for (size_t k = 0; k < kPairs; ++k) {
        setCode(output, k, static_cast<uint32_t>(k / 1024));
        setCode(target, k, static_cast<uint32_t>(k % 1024));
    }
    std::vector<LutEntry> next = output;
    GetParam().run(target.data(), next.data(), static_cast<int>(entries), 1);
    for (size_t k = 0; k < kPairs; ++k) {
        const uint32_t o = static_cast<uint32_t>(k / 1024);
        const uint32_t t = static_cast<uint32_t>(k % 1024);
        ASSERT_EQ(codeAt(next, k), (4 * o + t) / 5) << o << ", " << t;
        ASSERT_EQ(codeAt(next, k), smoothCode(o, t)) << o << ", " << t;
    }
    // Two steps in one pass: the second starts from the first's code.
    std::vector<LutEntry> twice = output;
    GetParam().run(target.data(), twice.data(), static_cast<int>(entries), 2);
    for (size_t k = 0; k < kPairs; ++k) {
        const uint32_t t = static_cast<uint32_t>(k % 1024);
        const uint32_t once = codeAt(next, k);
        ASSERT_EQ(codeAt(twice, k), (4 * once + t) / 5) << k / 1024 << ", " << t;
    }
}

// A code above 1023 anywhere in a block, in either table, sends that block to
// the exact scalar form. The 40 entries are 120 codes: several whole blocks
// of 16 or 32 codes and codes outside them.
TEST_P(VectorBlend, AnyCodeAboveTenBitsInAnyPlaceGivesThePlainResult) {
    std::mt19937 rng(11);
    const std::vector<LutEntry> target = randomCodes(40, rng, 1023);
    const std::vector<LutEntry> output = randomCodes(40, rng, 1023);
    // Among them the edges of a 16-bit signed narrowing: 32767, 32768, 2^31 - 1,
    // and the negative i32 values just inside and outside -32768.
    for (uint32_t wide : {1024u, 1025u, 4096u, 5115u, 32767u, 32768u, 65535u, 65536u, 0x40000000u, 0x7FFFFFFFu,
                          0x80000000u, 0xFFFF7FFFu, 0xFFFF8000u, 0xFFFFFC00u, 0xFFFFFFFFu}) {
        for (size_t k = 0; k < 3 * output.size(); ++k) {
            std::vector<LutEntry> o = output;
            std::vector<LutEntry> t = target;
            setCode(o, k, wide);
            expectSameAsPlain(t, o, "output code " + std::to_string(k) + " = " + std::to_string(wide));
            setCode(o, k, codeAt(output, k));
            setCode(t, k, wide);
            expectSameAsPlain(t, o, "target code " + std::to_string(k) + " = " + std::to_string(wide));
            setCode(o, k, wide);
            expectSameAsPlain(t, o, "both codes " + std::to_string(k) + " = " + std::to_string(wide));
        }
    }
}

TEST_P(VectorBlend, EveryTableLengthGivesThePlainResult) {
    std::mt19937 rng(5);
    for (size_t entries = 0; entries <= 70; ++entries) {
        expectSameAsPlain(randomCodes(entries, rng, 1023), randomCodes(entries, rng, 1023),
                          std::to_string(entries) + " entries in range");
        expectSameAsPlain(randomCodes(entries, rng, 0xFFFFFFFFu), randomCodes(entries, rng, 1023),
                          std::to_string(entries) + " entries, targets of any u32");
    }
}

// Entries are 12 bytes, so tables starting 0..7 entries into a buffer put
// their first code at every 4-byte place of a 32-byte line; a form may step
// codes one by one up to an aligned place, which moves its blocks.
TEST_P(VectorBlend, EveryPlaceOfTheTableGivesThePlainResult) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<size_t> place(0, 3 * 60 - 1);
    for (int start = 0; start < 8; ++start) {
        std::vector<LutEntry> target = randomCodes(start + 60, rng, 1023);
        std::vector<LutEntry> output = randomCodes(start + 60, rng, 1023);
        const std::vector<LutEntry> before = output;
        GetParam().run(target.data() + start, output.data() + start, 60, 1);
        for (size_t k = 0; k < 3u * (start + 60); ++k) {
            const uint32_t expected = k < 3u * start ? codeAt(before, k)
                                                     : smoothCode(codeAt(before, k), codeAt(target, k));
            ASSERT_EQ(codeAt(output, k), expected) << "start " << start << ", code " << k;
        }
        // A wide code at a random place.
        output = before;
        setCode(output, 3 * start + place(rng), 0xFFFFFFFFu);
        std::vector<LutEntry> plain = output;
        GetParam().run(target.data() + start, output.data() + start, 60, 2);
        blendEntriesPlain(target.data() + start, plain.data() + start, 60, 2);
        ASSERT_EQ(std::memcmp(output.data(), plain.data(), output.size() * sizeof(LutEntry)), 0) << start;
    }
}

TEST_P(VectorBlend, WholeTablesOfAnyValuesGiveThePlainResult) {
    std::mt19937 rng(42);
    const size_t entries = kLutEntries;
    expectSameAsPlain(randomCodes(entries, rng, 1023), randomCodes(entries, rng, 1023), "in range");
    expectSameAsPlain(randomCodes(entries, rng, 0xFFFFFFFFu), randomCodes(entries, rng, 0xFFFFFFFFu),
                      "any u32");
    // The last code of the table, in the tail after the last whole block, and
    // the last code of that block.
    for (size_t k : {3 * entries - 1, 3 * entries - 1 - (3 * entries) % 16, 3 * entries - 1 - (3 * entries) % 32}) {
        std::vector<LutEntry> output = randomCodes(entries, rng, 1023);
        setCode(output, k, 0xFFFFFFFFu);
        expectSameAsPlain(randomCodes(entries, rng, 1023), output, "code " + std::to_string(k) + " wide");
    }
}

// The wide steps above through the form: one code pair in every place of a
// table of 40 entries (whole blocks and the codes after them), the other
// codes in range.
TEST_P(VectorBlend, WideCodesStepByTheirSixtyFourBitSum) {
    std::mt19937 rng(17);
    const std::vector<LutEntry> target = randomCodes(40, rng, 1023);
    const std::vector<LutEntry> output = randomCodes(40, rng, 1023);
    for (const WideStep& s : kWideSteps) {
        for (size_t k = 0; k < 3 * output.size(); ++k) {
            std::vector<LutEntry> o = output;
            std::vector<LutEntry> t = target;
            setCode(o, k, s.output);
            setCode(t, k, s.target);
            GetParam().run(t.data(), o.data(), static_cast<int>(o.size()), 1);
            ASSERT_EQ(codeAt(o, k), s.next) << s.output << " -> " << s.target << " at code " << k;
        }
    }
}

// A table whose codes are all 1024..4095 holds only such codes in every
// block, wherever a form's blocks begin, and no code may take a vector step:
// there 4o + t reaches 20475, and (s * 0x3334) >> 16 misdivides every s from
// 2^14 up with s % 5 == 4. Output codes 3072..4095 and targets 1024..4095
// put at least three such sums in every 16 consecutive codes.
TEST_P(VectorBlend, BlocksOfCodesAboveTenBitsOnlyTakeTheScalarStep) {
    constexpr size_t kEntries = 200;  // 600 codes, more than nine blocks of 64
    std::vector<LutEntry> output(kEntries);
    std::vector<LutEntry> target(kEntries);
    std::vector<bool> misdivided(3 * kEntries);
    for (size_t k = 0; k < 3 * kEntries; ++k) {
        const uint32_t o = 3072u + static_cast<uint32_t>(k * 615 % 1024);
        const uint32_t t = 1024u + static_cast<uint32_t>(k * 613 % 3072);
        setCode(output, k, o);
        setCode(target, k, t);
        const uint32_t s = 4 * o + t;
        misdivided[k] = (s * 0x3334u) >> 16 != s / 5u;
    }
    for (size_t first = 0; first + 16 <= misdivided.size(); ++first) {
        int count = 0;
        for (size_t k = first; k < first + 16; ++k) count += misdivided[k] ? 1 : 0;
        ASSERT_GE(count, 3) << first;
    }
    std::vector<LutEntry> next = output;
    GetParam().run(target.data(), next.data(), static_cast<int>(kEntries), 1);
    for (size_t k = 0; k < 3 * kEntries; ++k) {
        ASSERT_EQ(codeAt(next, k), (4 * codeAt(output, k) + codeAt(target, k)) / 5) << "code " << k;
    }
    expectSameAsPlain(target, output, "codes 1024..4095");
}

INSTANTIATE_TEST_SUITE_P(Forms, VectorBlend, ::testing::ValuesIn(test::formsPastPlain(blendForms())),
                         [](const ::testing::TestParamInfo<BlendForm>& info) { return info.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VectorBlend);

// Every form, on whole tables: in range, with wide codes scattered through
// it, and all wide.
TEST(BlendForms, EqualThePlainFormOnWholeTables) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> tenBit(0, 1023);
    std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFFFFu);
    std::uniform_int_distribution<int> place(0, 3 * kLutEntries - 1);
    for (int round = 0; round < 3; ++round) {
        std::vector<LutEntry> target(kLutEntries);
        std::vector<LutEntry> output(kLutEntries);
        for (int i = 0; i < kLutEntries; ++i) {
            if (round < 2) {
                target[i] = {tenBit(rng), tenBit(rng), tenBit(rng)};
                output[i] = {tenBit(rng), tenBit(rng), tenBit(rng)};
            } else {
                target[i] = {any(rng), any(rng), any(rng)};
                output[i] = {any(rng), any(rng), any(rng)};
            }
        }
        if (round == 1) {
            for (int n = 0; n < 40; ++n) setCode(output, static_cast<size_t>(place(rng)), any(rng) | 1024u);
            for (int n = 0; n < 40; ++n) setCode(target, static_cast<size_t>(place(rng)), any(rng) | 1024u);
        }
        for (const int steps : kStepCounts) {
            std::vector<LutEntry> plain = output;
            blendEntriesPlain(target.data(), plain.data(), kLutEntries, steps);
            for (size_t k = 0; k < 3u * kLutEntries; ++k)
                ASSERT_EQ(codeAt(plain, k), smoothCodeSteps(codeAt(output, k), codeAt(target, k), steps)) << k;
            test::forEachFormThatRuns(blendForms(), [&](const KernelForm<BlendFn>& form) {
                std::vector<LutEntry> formed = output;
                form.run(target.data(), formed.data(), kLutEntries, steps);
                ASSERT_EQ(std::memcmp(formed.data(), plain.data(), sizeof(LutEntry) * kLutEntries), 0)
                    << "round " << round << ", " << steps << " steps";
            });
        }
    }
}

// The forms for a target the encode has just written (every code 0..1023):
// every pair of ten-bit codes, and outputs of any value in every place of
// tables of every length up to 70 entries and of a whole LUT, targets in range.
TEST(BlendTowardEncodedForms, EqualThePlainFormForAnyOutput) {
    constexpr size_t kPairs = 1024u * 1024u;
    const size_t pairEntries = (kPairs + 2) / 3;
    std::vector<LutEntry> pairOutput(pairEntries, LutEntry{0, 0, 0});
    std::vector<LutEntry> pairTarget(pairEntries, LutEntry{0, 0, 0});
    for (size_t k = 0; k < kPairs; ++k) {
        setCode(pairOutput, k, static_cast<uint32_t>(k / 1024));
        setCode(pairTarget, k, static_cast<uint32_t>(k % 1024));
    }
    std::mt19937 rng(23);
    std::uniform_int_distribution<uint32_t> tenBit(0, 1023);
    std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFFFFu);
    auto randomTable = [&](size_t entries, bool wide) {
        std::vector<LutEntry> lut(entries);
        for (LutEntry& e : lut) e = wide ? LutEntry{any(rng), any(rng), any(rng)} : LutEntry{tenBit(rng), tenBit(rng), tenBit(rng)};
        return lut;
    };
    struct Case {
        std::vector<LutEntry> target, output;
    };
    std::vector<Case> cases = {{pairTarget, pairOutput}};
    for (size_t entries = 0; entries <= 70; ++entries) {
        cases.push_back({randomTable(entries, false), randomTable(entries, false)});
        cases.push_back({randomTable(entries, false), randomTable(entries, true)});
    }
    const std::vector<LutEntry> target = randomTable(40, false);
    const std::vector<LutEntry> output = randomTable(40, false);
    for (uint32_t wide : {1024u, 32768u, 65536u, 0x80000000u, 0xFFFFFFFFu}) {
        for (size_t k = 0; k < 3 * output.size(); ++k) {
            cases.push_back({target, output});
            setCode(cases.back().output, k, wide);
        }
    }
    cases.push_back({randomTable(kLutEntries, false), randomTable(kLutEntries, false)});
    cases.push_back({randomTable(kLutEntries, false), randomTable(kLutEntries, true)});
    for (const Case& c : cases) {
        const int entries = static_cast<int>(c.output.size());
        for (const int steps : kStepCounts) {
            std::vector<LutEntry> plain = c.output;
            blendEntriesPlain(c.target.data(), plain.data(), entries, steps);
            test::forEachFormThatRuns(blendTowardEncodedForms(), [&](const KernelForm<BlendFn>& form) {
                std::vector<LutEntry> formed = c.output;
                form.run(c.target.data(), formed.data(), entries, steps);
                for (size_t k = 0; k < 3 * c.output.size(); ++k) {
                    ASSERT_EQ(codeAt(formed, k), codeAt(plain, k))
                        << entries << " entries, " << steps << " steps: code " << k << ", o = "
                        << codeAt(c.output, k) << ", t = " << codeAt(c.target, k);
                }
            });
        }
    }
}

}  // namespace
}  // namespace lumivex
