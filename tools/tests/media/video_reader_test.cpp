// VideoReader's 8-bit RGB: for clips in the pixel formats decoders give
// (YUV at 8 to 12 bits, 4:2:0 to 4:4:4, limited and full range, odd sizes,
// and RGB), every frame equals libswscale's packed RGB24 of the decoded
// frame with the same conversion flags, read here through libavcodec
// directly.
#include "media/video_reader.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "media/png_io.h"
#include "testing/decoded_frames.h"
#include "testing/run_tool.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

// Every frame of the clip's video stream as packed RGB24 samples.
std::vector<std::vector<uint16_t>> packedRgbFrames(const fs::path& path) {
    std::vector<std::vector<uint16_t>> frames;
    SwsContext* scale = nullptr;
    forEachDecodedFrame(
        path, [](const AVStream&, const AVCodec&) {},
        [&](const AVFrame& frame, AVRational) {
            scale = sws_getCachedContext(scale, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                         frame.width, frame.height, AV_PIX_FMT_RGB24,
                                         SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
            std::vector<uint8_t> rgb(static_cast<size_t>(frame.width) * frame.height * 3);
            uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
            int strides[4] = {frame.width * 3, 0, 0, 0};
            sws_scale(scale, frame.data, frame.linesize, 0, frame.height, planes, strides);
            frames.emplace_back(rgb.begin(), rgb.end());
        });
    sws_freeContext(scale);
    return frames;
}

TEST(VideoReader, FramesAreLibswscalesPackedRgbOfTheDecodedFrame) {
    const std::string ffmpeg = ffmpegForTest();
    if (ffmpeg.empty()) return;
    TempDir dir;
    writePngFile(makeTestPicture(64, 48), dir / "a.png");
    writePngFile(makeTestPicture(63, 47), dir / "odd.png");
    const struct {
        const char* picture;
        const char* pixelFormat;
        const char* codec;
    } cases[] = {
        {"a.png", "yuv420p", "ffv1"},      {"a.png", "yuvj420p", "ffv1"},  {"a.png", "yuv422p10le", "ffv1"},
        {"a.png", "yuv444p12le", "ffv1"},  {"odd.png", "yuv420p", "ffv1"}, {"a.png", "yuv420p", "libx264"},
        {"odd.png", "yuv444p", "libx264"}, {"a.png", "rgb24", "png"},      {"a.png", "gray", "ffv1"},
    };
    for (const auto& c : cases) {
        const std::string clip = std::string(c.pixelFormat) + "-" + c.codec + "-" + c.picture + ".mkv";
        SCOPED_TRACE(clip);
        // Two frames a little apart: the picture, then the picture moved.
        const ProgramRun run =
            runProgram(ffmpeg,
                       {"-hide_banner", "-loglevel", "error", "-y", "-loop", "1", "-framerate", "30", "-t", "0.07", "-i",
                        c.picture, "-vf", std::string("scroll=h=0.1,format=") + c.pixelFormat, "-c:v", c.codec, clip},
                       dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::vector<uint16_t>> expected = packedRgbFrames(dir / clip);
        ASSERT_EQ(expected.size(), 2u);
        VideoReader reader(dir / clip);
        std::vector<uint16_t> rgb;
        int64_t micros = 0, pts = 0;
        for (size_t k = 0; k < expected.size(); ++k) {
            ASSERT_TRUE(reader.next(rgb, micros, pts)) << k;
            EXPECT_EQ(rgb, expected[k]) << "frame " << k;
        }
        EXPECT_FALSE(reader.next(rgb, micros, pts));
    }
}

}  // namespace
}  // namespace lumivex::tool::test
