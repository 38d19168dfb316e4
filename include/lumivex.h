/*
 * Lumivex: SDR-to-HDR look-up table engine for camera and video pipelines.
 *
 * The host owns both records. It allocates one ItmContext per stream, calls
 * initItm once (and again to reset the stream), then calls inverseToneMapping
 * once per frame and, after every call that returns 0, applies outputLut.
 *
 * Threads: both functions may be called from any thread, on any context. They
 * hold one process-wide lock for the whole call, so concurrent calls run one
 * after another and give the results of some serial order of those calls.
 * A few values stay process-wide across streams: all video streams share one
 * ramp of the maximum ratio that caps their boost, so two video streams with
 * different videoMaxRatio values influence each other's boost (and, from two
 * threads, in an order that can vary from run to run); initItm encodes its
 * neutral LUT under the gamut pair of the latest accepted frame of any stream.
 *
 * What the engine does not check:
 *  - a context must see initItm before its first frame; one that never did
 *    can give codes above 1023 while every call returns 0;
 *  - a context must be 8-byte aligned (malloc, calloc and new are); a
 *    misaligned one is undefined behaviour even where it appears to work;
 *  - metadata must point at sizeof(FrameMetadata) = 2,084 readable bytes,
 *    4-byte aligned (alignof(FrameMetadata)): the engine reads its words in
 *    place, so metadata at any other address (inside a byte buffer, say) is
 *    undefined behaviour; copy such bytes into a FrameMetadata first;
 *  - brightnessRatio must be the display's real ratio: only 0 is rejected, and
 *    a tiny positive ratio (1e-30, denormals) gives an all-black LUT.
 *
 * Valid C (C11 or later) and C++. Every record is laid out byte for byte as
 * the host sees it; the layout is checked at compile time below.
 */
#ifndef LUMIVEX_H
#define LUMIVEX_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define LUMIVEX_API __attribute__((visibility("default")))
#define LUMIVEX_EXTENSION __extension__
#else
#define LUMIVEX_API
#define LUMIVEX_EXTENSION
#endif

#ifdef __cplusplus
#define LUMIVEX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#define LUMIVEX_ALIGNAS(n) alignas(n)
#define LUMIVEX_ALIGNOF(t) alignof(t)
extern "C" {
#else
#define LUMIVEX_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#define LUMIVEX_ALIGNAS(n) _Alignas(n)
#define LUMIVEX_ALIGNOF(t) _Alignof(t)
#endif

/* Grid points per axis of the 3D LUT, and entries of one LUT. */
#define LUMIVEX_LUT_GRID 17
#define LUMIVEX_LUT_ENTRIES 4913
#define LUMIVEX_HISTOGRAM_BINS 256

/* Mode tags: four ASCII characters in memory order, read as a little-endian u32. */
#define LUMIVEX_MODE_VIDEO 0x52444845u          /* "EHDR" */
#define LUMIVEX_MODE_CAMERA_PREVIEW 0x5250414Bu /* "KAPR" */

/* Gamut codes understood by the colour conversion. */
#define LUMIVEX_GAMUT_BT709 1
#define LUMIVEX_GAMUT_SMPTE_C 5
#define LUMIVEX_GAMUT_P3 12

/* Bin i counts the pixels whose 8-bit luma code is i. */
typedef struct LumaHistogram {
    uint32_t bins[LUMIVEX_HISTOGRAM_BINS];
} LumaHistogram;

/* One 10-bit code triple (0..1023 each). */
typedef struct LutEntry {
    uint32_t r;
    uint32_t g;
    uint32_t b;
} LutEntry;

/*
 * Per-stream state, 137,864 bytes, 8-byte aligned. Entry i of a LUT belongs to
 * the grid point with red index i % 17, green (i / 17) % 17, blue i / 289.
 */
typedef struct ItmContext {
    float reservedRatio;
    float boostRatio;        /* linear highlight boost in force, 1.0 .. 8.0 */
    float boostGain;         /* gamma-domain gain of the boost */
    float baseScale;         /* headroom^(-1/2.2), applied to every grid point */
    float headroom;          /* display headroom of the last recalculation */
    int32_t initParam;       /* second argument of initItm, stored only */
    LUMIVEX_ALIGNAS(8) int64_t lastFrameTime; /* wall clock of the previous frame, microseconds */
    int32_t framesSinceRecalc;
    int32_t sceneKey;
    float reservedBands[32];
    float bandShare[32];     /* 32 x the share of each 8-bin luma band */
    float gridGain[LUMIVEX_LUT_ENTRIES];
    LutEntry outputLut[LUMIVEX_LUT_ENTRIES]; /* the table the host applies */
    LutEntry targetLut[LUMIVEX_LUT_ENTRIES]; /* the newest computed table */
    uint8_t tailPadding[4];
} ItmContext;

/*
 * Per-frame metadata, 2,084 bytes, 4-byte aligned, filled by the host (a
 * FrameMetadata variable or malloc'd one is aligned; a pointer cast from an
 * arbitrary byte offset may not be). Three words share their
 * top byte with a second field; a host may write either form:
 *  - statusWord (camera preview: status = statusWord % 256) / videoStatus (video);
 *  - zoomWord (zoom ratio in the upper 16 bits) / videoMaxRatio (tenths, video);
 *  - sceneWord (scene byte = (sceneWord >> 8) % 256) / raiseBaseline (percent,
 *    camera preview).
 */
typedef struct FrameMetadata {
    LumaHistogram primaryHistogram;
    LumaHistogram secondaryHistogram;
    uint32_t modeTag;
    uint8_t unused2052[4];
    LUMIVEX_EXTENSION union {
        int32_t statusWord;
        LUMIVEX_EXTENSION struct {
            uint8_t statusLowBytes[3];
            int8_t videoStatus;
        };
    };
    LUMIVEX_EXTENSION union {
        uint32_t zoomWord;
        LUMIVEX_EXTENSION struct {
            uint8_t zoomLowBytes[3];
            int8_t videoMaxRatio;
        };
    };
    uint8_t unused2064[10];
    int16_t capLevel;
    LUMIVEX_EXTENSION union {
        int32_t sceneWord;
        LUMIVEX_EXTENSION struct {
            uint8_t sceneLowBytes[3];
            int8_t raiseBaseline;
        };
    };
    uint32_t gamutWord; /* bits 8..15 input gamut, bits 0..7 output gamut */
} FrameMetadata;

/* Puts a context into its neutral state and encodes the bare grid into both
 * LUTs, under the gamut pair of the latest accepted frame of any stream
 * (BT.709 to BT.709 before the first). Returns 0, or -1 for a null context,
 * which changes nothing. */
LUMIVEX_API int32_t initItm(ItmContext* context, int32_t initParam);

/* Processes one frame. metadata must point at 2,084 readable bytes,
 * 4-byte aligned.
 * Returns 0 when the frame was accepted (apply outputLut), -1 when the call
 * was rejected: a null context, a null metadata pointer, a brightnessRatio of
 * +0 or -0, or a frameFlag other than 0 and 1. A rejected call changes
 * nothing, neither the context nor any process-wide value; it logs
 * "input parameter exception".
 * The headroom is max(1/ratio, 1), ratio after the mode's adjustment (video
 * divides by 0.85, camera preview by 1 - raiseBaseline/100). So an adjusted
 * ratio of 1 or more, +infinity, -infinity, any negative ratio and NaN are
 * accepted and give headroom 1: a table without raise or boost. A positive ratio below 1
 * raises the display: the boost stops at 8, while the whole table is scaled
 * by headroom^(-1/2.2), so a very small ratio darkens it, and one whose
 * reciprocal overflows (below about 2.9e-39) gives a black table. */
LUMIVEX_API int32_t inverseToneMapping(ItmContext* context, const FrameMetadata* metadata,
                                       uint32_t frameFlag, float brightnessRatio);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The byte layout the host relies on. */
LUMIVEX_STATIC_ASSERT(sizeof(LumaHistogram) == 1024, "LumaHistogram size");
LUMIVEX_STATIC_ASSERT(sizeof(LutEntry) == 12, "LutEntry size");
LUMIVEX_STATIC_ASSERT(offsetof(LutEntry, g) == 4 && offsetof(LutEntry, b) == 8, "LutEntry layout");

LUMIVEX_STATIC_ASSERT(sizeof(ItmContext) == 137864, "ItmContext size");
LUMIVEX_STATIC_ASSERT(LUMIVEX_ALIGNOF(ItmContext) == 8, "ItmContext alignment");
LUMIVEX_STATIC_ASSERT(LUMIVEX_ALIGNOF(FrameMetadata) == 4, "FrameMetadata alignment");
LUMIVEX_STATIC_ASSERT(offsetof(ItmContext, reservedRatio) == 0, "reservedRatio");
LUMIVEX_STATIC_ASSERT(offsetof(ItmContext, boostRatio) == 4, "boostRatio");
LUMIVEX_STATIC_ASSERT(offsetof(ItmContext, boostGain) == 8, "boostGain");
LUMIVEX_STATIC_ASSERT(offsetof(ItmContext, baseScale) == 12, "baseScale");
LUMIVEX_STATIC_ASSERT(offsetof(ItmContext, headroom) == 16, "headroom");
LUMIVEX_STATIC_ASSERT(offsetof(ItmContext, initParam) == 20, "initParam");
LUMIVEX_STATIC_ASSERT(offsetof(ItmContext, lastFrameTime) == 24, "lastFrameTime");
LUMIVEX_STATIC_ASSERT(offsetof(ItmContext, framesSinceRecalc) == 32, "framesSinceRecalc");
LUMIVEX_STATIC_ASSERT(offsetof(ItmContext, sceneKey) == 36, "sceneKey");
LUMIVEX_STATIC_ASSERT(offsetof(ItmContext, reservedBands) == 40, "reservedBands");
LUMIVEX_STATIC_ASSERT(offsetof(ItmContext, bandShare) == 168, "bandShare");
LUMIVEX_STATIC_ASSERT(offsetof(ItmContext, gridGain) == 296, "gridGain");
LUMIVEX_STATIC_ASSERT(offsetof(ItmContext, outputLut) == 19948, "outputLut");
LUMIVEX_STATIC_ASSERT(offsetof(ItmContext, targetLut) == 78904, "targetLut");
LUMIVEX_STATIC_ASSERT(offsetof(ItmContext, tailPadding) == 137860, "tailPadding");

LUMIVEX_STATIC_ASSERT(sizeof(FrameMetadata) == 2084, "FrameMetadata size");
LUMIVEX_STATIC_ASSERT(offsetof(FrameMetadata, primaryHistogram) == 0, "primaryHistogram");
LUMIVEX_STATIC_ASSERT(offsetof(FrameMetadata, secondaryHistogram) == 1024, "secondaryHistogram");
LUMIVEX_STATIC_ASSERT(offsetof(FrameMetadata, modeTag) == 2048, "modeTag");
LUMIVEX_STATIC_ASSERT(offsetof(FrameMetadata, statusWord) == 2056, "statusWord");
LUMIVEX_STATIC_ASSERT(offsetof(FrameMetadata, videoStatus) == 2059, "videoStatus");
LUMIVEX_STATIC_ASSERT(offsetof(FrameMetadata, zoomWord) == 2060, "zoomWord");
LUMIVEX_STATIC_ASSERT(offsetof(FrameMetadata, videoMaxRatio) == 2063, "videoMaxRatio");
LUMIVEX_STATIC_ASSERT(offsetof(FrameMetadata, capLevel) == 2074, "capLevel");
LUMIVEX_STATIC_ASSERT(offsetof(FrameMetadata, sceneWord) == 2076, "sceneWord");
LUMIVEX_STATIC_ASSERT(offsetof(FrameMetadata, raiseBaseline) == 2079, "raiseBaseline");
LUMIVEX_STATIC_ASSERT(offsetof(FrameMetadata, gamutWord) == 2080, "gamutWord");

#endif /* LUMIVEX_H */
