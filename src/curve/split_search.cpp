#include "curve/split_search.h"

#include "common/float_max.h"
#include "curve/split_search_body.h"

namespace lumivex {

int bestSplitBinPlain(const LumaHistogram& h, int low) {
    return split_search_detail::bestSplitBinBody<LibmMax>(h, low);
}

namespace {

constexpr KernelForm<SplitSearchFn> kSplitSearchForms[] = {
    {"plain", KernelLevel::kPlain, bestSplitBinPlain},
#if defined(__x86_64__)
    {"avx2fma", KernelLevel::kAvx2Fma, bestSplitBinAvx2Fma},
#elif defined(__aarch64__)
    {"neon", KernelLevel::kNeon, bestSplitBinNeon},
#endif
};

}  // namespace

std::span<const KernelForm<SplitSearchFn>> splitSearchForms() { return kSplitSearchForms; }

}  // namespace lumivex
