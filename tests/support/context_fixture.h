// A freshly initialised context with the process-wide values at their load
// state, restored again after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/call_lock.h"
#include "engine/kernel_choice.h"
#include "support/engine_test_state.h"

namespace lumivex::test {

template <typename Base = ::testing::Test>
class ContextFixture : public Base {
protected:
    void SetUp() override {
        resetProcessState();
        ctx = makeContext();
        ASSERT_EQ(initItm(ctx.get(), 0), 0);
    }
    void TearDown() override { resetProcessState(); }

    // The grid lumas initialisation computed, as the engine hands them down.
    static GridLumaTables gridTables() { return gridLumaTablesOf(gProcessState); }
    // The forms the engine runs, as it hands them down.
    static const EngineKernels& engineForms() {
        const CallLock lock;
        return engineKernels();
    }
    // The tables of the transforms by table, as the engine hands them down.
    static const LutTables* lutTables() { return engineForms().lut.tables; }

    std::unique_ptr<ItmContext> ctx;
};

// Every code of both LUTs within 0..1023.
inline ::testing::AssertionResult lutCodesInRange(const ItmContext& ctx) {
    for (int i = 0; i < LUMIVEX_LUT_ENTRIES; ++i) {
        const LutEntry* entries[2] = {&ctx.outputLut[i], &ctx.targetLut[i]};
        for (const LutEntry* e : entries) {
            if (e->r > 1023u || e->g > 1023u || e->b > 1023u) {
                return ::testing::AssertionFailure() << "entry " << i << " holds (" << e->r << ", " << e->g
                                                     << ", " << e->b << ")";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace lumivex::test
