/* Initialises a context and writes its output LUT as a .cube file. */
#include <stdio.h>
#include <stdlib.h>

#include "lumivex.h"

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "lumivex-example.cube";
    ItmContext* ctx = calloc(1, sizeof *ctx);
    if (ctx == NULL || initItm(ctx, 0) != 0) return 1;
    FILE* out = fopen(path, "w");
    if (out == NULL) { perror(path); return 1; }
    fprintf(out, "LUT_3D_SIZE %d\n", LUMIVEX_LUT_GRID);
    for (int i = 0; i < LUMIVEX_LUT_ENTRIES; ++i) {
        const LutEntry* e = &ctx->outputLut[i];
        fprintf(out, "%.9f %.9f %.9f\n", e->r / 1023.0, e->g / 1023.0, e->b / 1023.0);
    }
    fclose(out);
    free(ctx);
    printf("wrote %s\n", path);
    return 0;
}
