// Small clips for the tool's tests, written through the tool's own writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace lumivex::tool::test {

// An FFV1 clip in Matroska (every frame a key frame, time base 1/30 s,
// BT.709 tags) of `frames` frames of width x height: frame k's 8-bit sample
// is sample(k, s), s the sample at the same place of
// makeTestPicture(width, height), at time pts(k) in thirtieths of a second.
void writeFfv1Clip(const std::filesystem::path& path, uint32_t width, uint32_t height, int frames,
                   const std::function<int(int k, int s)>& sample, const std::function<int64_t(int k)>& pts);

// Three frames of makeTestPicture(width, height) as they are, at 0, 1 and 2.
void writeStillFfv1Clip(const std::filesystem::path& path, uint32_t width, uint32_t height);

}  // namespace lumivex::tool::test
