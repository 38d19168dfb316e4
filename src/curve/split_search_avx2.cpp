#include "curve/split_search.h"

#if defined(__x86_64__)
#include "common/float_max.h"
#include "curve/split_search_body.h"

namespace lumivex {

LUMIVEX_TARGET_AVX2_FMA int bestSplitBinAvx2Fma(const LumaHistogram& h, int low) {
    return split_search_detail::bestSplitBinBody<CompareMax>(h, low);
}

}  // namespace lumivex

#endif
