#include "lut/lut_build.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cmath>
#include <cstddef>

#include "common/lut_grid.h"
#include "lut/lut_build_blocks.h"

namespace lumivex {
namespace {

// Pass-through with AVX2, eight grid points (24 codes) a step: the eight
// factors are spread over the three vectors of their components by
// permutes, and the codes go straight into the table.
LUMIVEX_TARGET_AVX2_FMA void encodePassThroughAvx2(const float gridGain[], float baseScale, int count,
                                                   LutEntry targetLut[]) {
    static_assert(sizeof(GridPoint) == 3 * sizeof(float) && sizeof(LutEntry) == 3 * sizeof(uint32_t));
    const __m256 scale = _mm256_set1_ps(baseScale);
    const __m256i spread0 = _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2);
    const __m256i spread1 = _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5);
    const __m256i spread2 = _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7);
    const __m256 top = _mm256_set1_ps(1023.0f);
    const __m256 zero = _mm256_setzero_ps();
    const auto* grid = reinterpret_cast<const unsigned char*>(kLutGrid.data());
    auto* out = reinterpret_cast<unsigned char*>(targetLut);
    for (int i = 0; i + 8 <= count; i += 8) {
        const __m256 factor = _mm256_fmadd_ps(_mm256_loadu_ps(gridGain + i), scale, scale);
        const __m256 f[3] = {_mm256_permutevar8x32_ps(factor, spread0), _mm256_permutevar8x32_ps(factor, spread1),
                             _mm256_permutevar8x32_ps(factor, spread2)};
#pragma GCC unroll 3
        for (int part = 0; part < 3; ++part) {
            const size_t offset = (static_cast<size_t>(i) * 3 + 8 * part) * sizeof(float);
            const __m256 value = _mm256_mul_ps(_mm256_loadu_ps(reinterpret_cast<const float*>(grid + offset)), f[part]);
            const __m256 q = _mm256_mul_ps(value, top);
            // quantiseCodeBranchless lane by lane: max with 0 takes NaN to 0 (second operand), then min with 1023.
            const __m256 clamped = _mm256_min_ps(_mm256_max_ps(q, zero), top);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + offset), _mm256_cvttps_epi32(clamped));
        }
    }
}

}  // namespace

// The block loops compiled for AVX2 and FMA, where std::fma is one
// instruction instead of a call into libm, with the same result.
LUMIVEX_TARGET_AVX2_FMA void encodeTargetsAvx2Fma(const float gridGain[], float baseScale, const GamutMatrix* matrix,
                                                  const LutTables* tables, DecodeBlockFn* decodeBlock,
                                                  LutEntry targetLut[]) {
    if (matrix == nullptr) {
        const int vectorised = kLutEntries - kLutEntries % 8;
        encodePassThroughAvx2(gridGain, baseScale, vectorised, targetLut);
        lut_build_detail::encodePointsByTable(gridGain, baseScale, nullptr, *tables, vectorised, kLutEntries, targetLut);
        return;
    }
    lut_build_detail::encodeTargetsInBlocks(gridGain, baseScale, matrix, *tables, decodeBlock, targetLut);
}

}  // namespace lumivex

#endif
