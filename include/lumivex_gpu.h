/*
 * Lumivex on the GPU: packs a context's outputLut into the texels of a
 * 17x17x17 3D texture in GL_RGB10_A2 (OpenGL ES 3: internal format
 * GL_RGB10_A2, format GL_RGBA, type GL_UNSIGNED_INT_2_10_10_10_REV) or
 * VK_FORMAT_A2B10G10R10_UNORM_PACK32 (Vulkan). Header only: it adds nothing
 * to the shared object.
 *
 * One uint32_t per entry, in the order of outputLut (red fastest, then green,
 * then blue), which is the order of a 3D texture's texels (x, then y, then
 * z): red in bits 0..9, green in 10..19, blue in 20..29 and alpha 3 in bits
 * 30..31. Each channel keeps its 10-bit code exactly; the texture normalises
 * code c to c / 1023.
 *
 * Sample it at ((c * 16) + 0.5) / 17 per channel for an input c of 0..1
 * (gpu/lut_trilinear.frag), or fetch texels by index (gpu/lut_tetrahedral.frag).
 * An 8-bit texture loses two bits of every code, and an sRGB format decodes
 * the codes as if they were sRGB: neither gives the LUT's colours.
 *
 * Valid C (C11 or later) and C++.
 */
#ifndef LUMIVEX_GPU_H
#define LUMIVEX_GPU_H

#include <stddef.h>
#include <stdint.h>

#include "lumivex.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of one packed LUT: 4,913 texels of 4 bytes. */
#define LUMIVEX_GPU_TEXELS LUMIVEX_LUT_ENTRIES
#define LUMIVEX_GPU_TEXTURE_BYTES (LUMIVEX_GPU_TEXELS * 4)

/* Alpha of every texel: both top bits set (1.0). */
#define LUMIVEX_GPU_ALPHA_BITS 0xC0000000u

/* One texel from one entry. Codes above 1023 keep their low 10 bits; the
 * engine writes none after initItm. */
static inline uint32_t lumivexPackTexel(LutEntry entry) {
    return (entry.r & 0x3FFu) | ((entry.g & 0x3FFu) << 10) | ((entry.b & 0x3FFu) << 20) | LUMIVEX_GPU_ALPHA_BITS;
}

/* The entry a texel holds. */
static inline LutEntry lumivexUnpackTexel(uint32_t texel) {
    LutEntry entry;
    entry.r = texel & 0x3FFu;
    entry.g = (texel >> 10) & 0x3FFu;
    entry.b = (texel >> 20) & 0x3FFu;
    return entry;
}

/* Packs a whole LUT (LUMIVEX_LUT_ENTRIES entries, such as
 * context->outputLut) into `texels`, which holds LUMIVEX_GPU_TEXELS values,
 * ready for glTexImage3D(GL_TEXTURE_3D, 0, GL_RGB10_A2, 17, 17, 17, 0,
 * GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, texels). */
static inline void lumivexPackLut(const LutEntry* lut, uint32_t* texels) {
    size_t i;
    for (i = 0; i < LUMIVEX_GPU_TEXELS; ++i) texels[i] = lumivexPackTexel(lut[i]);
}

#ifdef __cplusplus
} /* extern "C" */
#endif

LUMIVEX_STATIC_ASSERT(sizeof(uint32_t) * LUMIVEX_GPU_TEXELS == LUMIVEX_GPU_TEXTURE_BYTES, "packed LUT size");
LUMIVEX_STATIC_ASSERT(LUMIVEX_GPU_TEXELS == LUMIVEX_LUT_GRID * LUMIVEX_LUT_GRID * LUMIVEX_LUT_GRID,
                      "one texel per grid point");

#endif /* LUMIVEX_GPU_H */
