/* The public header compiled as C, with the same layout the C++ side sees. */
#include <string.h>

#include "lumivex.h"

/* A C host filling the overlapping fields in their narrow forms. */
void lumivexFillMetadataFromC(FrameMetadata* meta) {
    memset(meta, 0, sizeof *meta);
    meta->modeTag = LUMIVEX_MODE_VIDEO;
    meta->videoStatus = -1;
    meta->videoMaxRatio = 30;
    meta->raiseBaseline = 20;
    meta->capLevel = -2;
    meta->gamutWord = 0x0000050Cu;
    meta->primaryHistogram.bins[255] = 77u;
}

size_t lumivexContextSizeFromC(void) { return sizeof(ItmContext); }
size_t lumivexOutputLutOffsetFromC(void) { return offsetof(ItmContext, outputLut); }

/* The GPU helper compiled as C: a C host packs a LUT the same way. */
#include "lumivex_gpu.h"

void lumivexPackLutFromC(const LutEntry* lut, uint32_t* texels) { lumivexPackLut(lut, texels); }
