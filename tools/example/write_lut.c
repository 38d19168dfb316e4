/*
 * A minimal host in C: one video stream of synthetic frames through the
 * engine, then the output LUT written as a .cube file.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lumivex.h"

/* A frame whose luma runs evenly from black to white, brighter in the top fifth. */
static void fillFrame(FrameMetadata* meta) {
    memset(meta, 0, sizeof *meta);
    meta->modeTag = LUMIVEX_MODE_VIDEO;
    meta->videoStatus = 3;       /* steady frame */
    meta->videoMaxRatio = 30;    /* allow a boost of up to 3.0 */
    meta->gamutWord = 0x0101u;   /* BT.709 in, BT.709 out */
    for (int i = 0; i < LUMIVEX_HISTOGRAM_BINS; ++i) {
        meta->primaryHistogram.bins[i] = i >= 204 ? 3000u : 1000u;
    }
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "lumivex-example.cube";
    const float brightnessRatio = 0.5f; /* SDR white at half the panel's peak */
    const int frames = 90;

    ItmContext* ctx = calloc(1, sizeof *ctx);
    if (ctx == NULL || initItm(ctx, 0) != 0) return 1;
    FrameMetadata meta;
    fillFrame(&meta);
    for (int n = 0; n < frames; ++n) {
        if (inverseToneMapping(ctx, &meta, 0, brightnessRatio) != 0) {
            fprintf(stderr, "frame %d rejected\n", n);
            return 1;
        }
        /* A real host applies ctx->outputLut to frame n here. */
    }

    FILE* out = fopen(path, "w");
    if (out == NULL) {
        perror(path);
        return 1;
    }
    fprintf(out, "TITLE \"Lumivex example, headroom %.4f\"\nLUT_3D_SIZE %d\n", ctx->headroom, LUMIVEX_LUT_GRID);
    for (int i = 0; i < LUMIVEX_LUT_ENTRIES; ++i) {
        const LutEntry* e = &ctx->outputLut[i];
        fprintf(out, "%.9f %.9f %.9f\n", e->r / 1023.0, e->g / 1023.0, e->b / 1023.0);
    }
    if (fclose(out) != 0) {
        perror(path);
        return 1;
    }
    printf("ran %d frames: headroom %.4f, boost ratio %.4f; wrote %s\n", frames, ctx->headroom,
           ctx->boostRatio, path);
    free(ctx);
    return 0;
}
