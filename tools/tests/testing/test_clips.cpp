#include "testing/test_clips.h"

#include <vector>

#include "lumivex.h"
#include "media/colour_tags.h"
#include "media/video_writer.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {

void writeFfv1Clip(const std::filesystem::path& path, uint32_t width, uint32_t height, int frames,
                   const std::function<int(int k, int s)>& sample, const std::function<int64_t(int k)>& pts) {
    const Image base = makeTestPicture(width, height);
    VideoWriter clip(path, path.filename().string(), "matroska", VideoCodec::Ffv1, width, height, 1, 30, 30.0,
                     sdrVideoTags(LUMIVEX_GAMUT_BT709, true));
    std::vector<uint16_t> rgb(base.samples.size());
    for (int k = 0; k < frames; ++k) {
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint16_t>(sample(k, base.samples[i]) * 257);
        clip.write(rgb, pts(k));
    }
    clip.finish();
}

void writeStillFfv1Clip(const std::filesystem::path& path, uint32_t width, uint32_t height) {
    writeFfv1Clip(
        path, width, height, 3, [](int, int s) { return s; }, [](int k) { return int64_t{k}; });
}

}  // namespace lumivex::tool::test
