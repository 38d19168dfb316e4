// The Ultra HDR container (format 1.1): a primary JPEG, the SDR picture,
// followed by the gain map's JPEG, tied together by metadata.
//
// The primary image carries, after its JFIF marker:
//   - APP1 XMP: hdrgm:Version and the Container directory, whose second
//     item (GainMap, image/jpeg) gives the gain map's length in bytes;
//   - APP2 ISO 21496-1: the version only (minimum 0, writer 0);
//   - APP2 MPF: an MP index of two images, the primary (offset 0) and the
//     gain map, its offset counted from the MPF's TIFF header.
// The gain map's JPEG carries APP1 XMP with the hdrgm parameters and APP2
// ISO 21496-1 with the same parameters as fractions.
#pragma once

#include <string>

#include "media/gain_map.h"

namespace lumivex::tool {

// The XMP packets of the primary image and of the gain map.
std::string primaryXmp(size_t gainMapLength);
std::string gainMapXmp(const GainMapParameters& parameters);

// The ISO 21496-1 payloads that follow the marker's URN: the version alone
// (the primary's), and the version with the full metadata (the gain map's),
// big-endian, every value a fraction over kGainMapDenominator.
std::string isoGainMapVersion();
std::string isoGainMapMetadata(const GainMapParameters& parameters);

// The MPF payload after "MPF\0": a big-endian TIFF header and MP index IFD
// for the primary (`primaryLength` bytes at offset 0) and the gain map
// (`gainMapLength` bytes at `gainMapOffset` from the TIFF header).
std::string mpfIndex(size_t primaryLength, size_t gainMapLength, size_t gainMapOffset);

// A JPEG file made fit to be the primary image as it is: its XMP, MPF and
// ISO 21496-1 markers (a gain map's container of its own) and anything after
// its EOI marker are dropped, the rest kept byte for byte. Empty when it is
// not a colour (three-component) baseline or progressive JPEG, or its
// structure is broken.
std::string primaryFromJpeg(const std::string& jpeg);

// The file: `primary` and `gainMap` (JPEG files) with the markers above put
// in after their SOI, JFIF and EXIF markers. Throws ToolError when either
// does not start as a JPEG.
std::string ultraHdrJpeg(const std::string& primary, const std::string& gainMap,
                         const GainMapParameters& parameters);

}  // namespace lumivex::tool
