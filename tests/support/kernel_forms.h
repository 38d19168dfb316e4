// The forms of an operation as the tests run them: each one this processor
// runs, named; the others named as skipped.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "common/kernel_form.h"
#include "platform/kernel_level.h"

namespace lumivex::test {

inline bool formRunsHere(KernelLevel level) { return level <= processorKernelLevel(); }

// Every form past the plain one (the reference the others are held to), as
// parameters of a test suite; a suite skips the forms that do not run here.
template <typename Fn>
struct FormUnderTest {
    const char* name;
    Fn* run;
    KernelLevel level;
    bool runsHere;
};

template <typename Fn>
std::vector<FormUnderTest<Fn>> formsPastPlain(std::span<const KernelForm<Fn>> forms) {
    std::vector<FormUnderTest<Fn>> out;
    for (size_t i = 1; i < forms.size(); ++i) {
        out.push_back({forms[i].name, forms[i].run, forms[i].level, formRunsHere(forms[i].level)});
    }
    return out;
}

template <typename Fn>
void PrintTo(const FormUnderTest<Fn>& form, std::ostream* os) {
    *os << form.name;
}

// Calls check(form) for every form this processor runs, the plain one
// included, under a trace naming the form; prints the ones it skips.
template <typename Fn, typename Check>
void forEachFormThatRuns(std::span<const KernelForm<Fn>> forms, Check check) {
    for (const KernelForm<Fn>& form : forms) {
        if (!formRunsHere(form.level)) {
            std::printf("[  SKIPPED ] form %s: this processor lacks level %s\n", form.name,
                        kernelLevelName(form.level));
            continue;
        }
        SCOPED_TRACE(std::string("form ") + form.name);
        check(form);
    }
}

}  // namespace lumivex::test
