// Which form of each kernel the engine runs: the best this processor runs,
// chosen once per process, or those up to a level a test or benchmark asks
// for. The choice is made and read only under the call lock.
#pragma once

#include "lut/lut_build.h"
#include "platform/kernel_level.h"
#include "stats/gain_update.h"

namespace lumivex {

// The forms of every operation the engine runs: the LUT forms that
// initialisation, the frame's smoothing step and the builds run, and those
// of the gain paths.
struct EngineKernels {
    KernelLevel level;          // the level the forms were chosen up to
    LutKernels lut;             // lut.tables is null exactly at kPlain
    GainPathKernels gainPaths;
};

// The forms of the current choice, made by the first call that asks. A level
// above kPlain needs the tables of the transforms by table, built then from
// this device's libm; where they cannot be used, every form is the plain one.
// The caller holds the call lock.
const EngineKernels& engineKernels();

// From the next call on, the best forms up to `highest` (at most the
// processor's own level): kPlain runs the plain forms only, as a reference
// for tests, lumivex_verify and the benchmark. Takes the call lock.
void limitKernelLevel(KernelLevel highest);

// Back to the best forms this processor runs. Takes the call lock.
void unlimitKernelLevel();

}  // namespace lumivex
