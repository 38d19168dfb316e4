// Reads the fields of a FrameMetadata block by byte offset. Three words share
// their top byte with a narrower field; each reader takes exactly its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lumivex.h"

namespace lumivex {

template <typename T>
T readMetadataField(const FrameMetadata& meta, size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&meta) + offset, sizeof value);
    return value;
}

inline uint32_t modeTagOf(const FrameMetadata& m) {
    return readMetadataField<uint32_t>(m, offsetof(FrameMetadata, modeTag));
}
inline int32_t statusWordOf(const FrameMetadata& m) {
    return readMetadataField<int32_t>(m, offsetof(FrameMetadata, statusWord));
}
inline int8_t videoStatusOf(const FrameMetadata& m) {
    return readMetadataField<int8_t>(m, offsetof(FrameMetadata, videoStatus));
}
inline uint32_t zoomWordOf(const FrameMetadata& m) {
    return readMetadataField<uint32_t>(m, offsetof(FrameMetadata, zoomWord));
}
inline int8_t videoMaxRatioOf(const FrameMetadata& m) {
    return readMetadataField<int8_t>(m, offsetof(FrameMetadata, videoMaxRatio));
}
inline int16_t capLevelOf(const FrameMetadata& m) {
    return readMetadataField<int16_t>(m, offsetof(FrameMetadata, capLevel));
}
inline int32_t sceneWordOf(const FrameMetadata& m) {
    return readMetadataField<int32_t>(m, offsetof(FrameMetadata, sceneWord));
}
inline int8_t raiseBaselineOf(const FrameMetadata& m) {
    return readMetadataField<int8_t>(m, offsetof(FrameMetadata, raiseBaseline));
}
inline uint32_t gamutWordOf(const FrameMetadata& m) {
    return readMetadataField<uint32_t>(m, offsetof(FrameMetadata, gamutWord));
}

// Scene byte: (sceneWord >> 8) % 256 with an arithmetic shift and a remainder
// that keeps the sign, so a negative word gives a value in -255..0.
inline int32_t sceneByteOf(int32_t sceneWord) { return (sceneWord >> 8) % 256; }

// Camera-preview status: statusWord % 256, likewise signed.
inline int32_t previewStatusOf(int32_t statusWord) { return statusWord % 256; }

}  // namespace lumivex
