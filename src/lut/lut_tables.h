// The tables the colour transforms by table read. The engine builds them once per
// process, on the device, from its own libm (never at compile time) and hands
// them down; they never change afterwards.
#pragma once

#include "lut/encode_table.h"
#include "lut/srgb_decode.h"

namespace lumivex {

struct LutTables {
    EncodeTable encode;
    DecodeTables decode;
};

// Builds both tables. Returns false if the encode table cannot be used.
bool buildLutTables(LutTables& tables);

}  // namespace lumivex
