/* Links libvideoLumivex.so through its installed header and runs one stream:
 * initItm, a rejected call, then video frames. Exits 0 when every result is
 * what lumivex.h promises. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lumivex.h"

static int codesInRange(const LutEntry* lut) {
    for (int i = 0; i < LUMIVEX_LUT_ENTRIES; ++i) {
        if (lut[i].r > 1023u || lut[i].g > 1023u || lut[i].b > 1023u) return 0;
    }
    return 1;
}

int main(void) {
    ItmContext* ctx = calloc(1, sizeof *ctx);
    if (ctx == NULL) return 2;
    if (initItm(ctx, 0) != 0) {
        fprintf(stderr, "initItm did not return 0\n");
        return 1;
    }
    /* The neutral LUT maps the black and white grid corners to codes 0 and 1023. */
    const LutEntry black = ctx->outputLut[0], white = ctx->outputLut[LUMIVEX_LUT_ENTRIES - 1];
    if (black.r != 0u || black.g != 0u || black.b != 0u || white.r != 1023u || white.g != 1023u || white.b != 1023u) {
        fprintf(stderr, "neutral LUT corners are (%u %u %u) and (%u %u %u)\n", black.r, black.g, black.b, white.r,
                white.g, white.b);
        return 1;
    }

    const int midGrey = 8 + 8 * LUMIVEX_LUT_GRID + 8 * LUMIVEX_LUT_GRID * LUMIVEX_LUT_GRID;
    const LutEntry neutralMid = ctx->outputLut[midGrey];

    FrameMetadata meta;
    memset(&meta, 0, sizeof meta);
    if (inverseToneMapping(ctx, NULL, 0, 0.5f) != -1) {
        fprintf(stderr, "a null metadata pointer was not rejected\n");
        return 1;
    }

    meta.modeTag = LUMIVEX_MODE_VIDEO;
    meta.videoStatus = 3;
    meta.gamutWord = (LUMIVEX_GAMUT_BT709 << 8) | LUMIVEX_GAMUT_BT709;
    for (int i = 0; i < LUMIVEX_HISTOGRAM_BINS; ++i) meta.primaryHistogram.bins[i] = 1000u + 8u * (uint32_t)i;
    for (int frame = 0; frame < 10; ++frame) {
        if (inverseToneMapping(ctx, &meta, 0, 0.5f) != 0) {
            fprintf(stderr, "frame %d was rejected\n", frame);
            return 1;
        }
    }
    if (!codesInRange(ctx->outputLut)) {
        fprintf(stderr, "a LUT code is above 1023\n");
        return 1;
    }
    /* At headroom 2 the LUT scales mid-grey down: it is no longer neutral. */
    const LutEntry mid = ctx->outputLut[midGrey];
    if (mid.r >= neutralMid.r || mid.g != mid.r || mid.b != mid.r) {
        fprintf(stderr, "mid-grey went from %u to (%u %u %u)\n", neutralMid.r, mid.r, mid.g, mid.b);
        return 1;
    }
    printf("lumivex consumer: 10 frames at brightness ratio 0.5, mid-grey %u -> %u\n", neutralMid.r, mid.r);
    free(ctx);
    return 0;
}
