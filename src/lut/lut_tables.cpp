/*
 * Fills the decode tables unconditionally; the encode build alone decides the result.
 */
#include "lut/lut_tables.h"

namespace lumivex {

bool buildLutTables(LutTables& tables) {
    buildDecodeTables(tables.decode);
    return buildEncodeTable(tables.encode);
}

}  // namespace lumivex
