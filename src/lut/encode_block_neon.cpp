/*
 * On arm64, encodes a block four values at a time, testing once per block whether the table allows
 * the loop-free lane encode or needs the searching one.
 */
#include "lut/encode_block.h"

#if defined(__aarch64__)
#include <arm_neon.h>

#include "lut/encode_lanes_neon.h"

namespace lumivex {

void encodeLinearBlockNeon(const EncodeTable& table, const float* in, uint32_t* out, int n) {
    using namespace encode_lanes;
    const EncodeLanes e = encodeLanes(table);
    int k = 0;
    if (e.twoStepsAtMost) {
        for (; k + 4 <= n; k += 4) vst1q_u32(out + k, encodeTwoSteps4(e, vld1q_f32(in + k)));
    } else {
        for (; k + 4 <= n; k += 4) vst1q_u32(out + k, encodeSearching4(e, vld1q_f32(in + k)));
    }
    // With n = 10 the lanes take eight values and this loop the last two, so nothing past n is
    // read or written.
    for (; k < n; ++k) out[k] = encodeLinear(table, in[k]);
}

}  // namespace lumivex

#endif
