// What the video command keeps of a clip besides its pictures, read back
// through libavformat: audio and subtitle streams copied packet for packet,
// the rotation, sample aspect ratio, frame rate and time base, chapters and
// metadata; interlaced and HDR input; clips from standard input, image
// sequences and URLs, a clip to standard output; truncated clips. The clips
// are made by ffmpeg in the test, a few tiny frames each.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

#include "media/png_io.h"
#include "testing/run_tool.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

// One stream as libavformat reads it: its codec, and for other than video
// the count and a checksum (FNV-1a) of its packets' bytes and times.
struct StreamSeen {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    std::string codec;
    int packets = 0;
    uint64_t checksum = 1469598103934665603ull;
    double firstSeconds = NAN;  // the first packet's presentation time
};

struct ClipSeen {
    std::vector<StreamSeen> streams;
    AVRational sampleAspect{0, 1}, frameRate{0, 1}, timeBase{0, 1};
    std::optional<double> rotation;  // degrees, from the display matrix
    AVFieldOrder fieldOrder = AV_FIELD_UNKNOWN;
    double start = 0;                // the file's start time (s)
    std::string title;               // the file's metadata
    std::vector<std::pair<double, std::string>> chapters;  // start (s), title
    int frames = 0;                                        // video frames decoded
    std::vector<int64_t> micros;                           // their presentation times
    std::vector<std::vector<uint16_t>> pictures;           // 16-bit RGB, when asked
};

void addToChecksum(uint64_t& sum, const uint8_t* data, size_t size) {
    for (size_t k = 0; k < size; ++k) sum = (sum ^ data[k]) * 1099511628211ull;
}

// Reads a clip through libavformat, decoding its video stream.
ClipSeen seeClip(const fs::path& path, bool keepPictures = false) {
    ClipSeen clip;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.string().c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return clip;
    }
    avformat_find_stream_info(format, nullptr);
    if (format->start_time != AV_NOPTS_VALUE) clip.start = static_cast<double>(format->start_time) / AV_TIME_BASE;
    if (const AVDictionaryEntry* t = av_dict_get(format->metadata, "title", nullptr, 0)) clip.title = t->value;
    for (unsigned i = 0; i < format->nb_chapters; ++i) {
        const AVChapter& c = *format->chapters[i];
        const AVDictionaryEntry* t = av_dict_get(c.metadata, "title", nullptr, 0);
        clip.chapters.emplace_back(static_cast<double>(c.start) * av_q2d(c.time_base), t ? t->value : "");
    }
    const AVCodec* codec = nullptr;
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        StreamSeen s;
        s.type = format->streams[i]->codecpar->codec_type;
        s.codec = avcodec_get_name(format->streams[i]->codecpar->codec_id);
        clip.streams.push_back(s);
    }
    if (video < 0 || codec == nullptr) {
        ADD_FAILURE() << "no video stream in " << path;
        avformat_close_input(&format);
        return clip;
    }
    AVStream* stream = format->streams[video];
    clip.sampleAspect = av_guess_sample_aspect_ratio(format, stream, nullptr);
    clip.frameRate = stream->avg_frame_rate;
    clip.timeBase = stream->time_base;
    clip.fieldOrder = stream->codecpar->field_order;
    if (const uint8_t* m = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))
        clip.rotation = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scale = nullptr;
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            ++clip.frames;
            clip.micros.push_back(av_rescale_q(frame->best_effort_timestamp, stream->time_base, AVRational{1, 1000000}));
            if (keepPictures) {
                scale = sws_getCachedContext(scale, frame->width, frame->height,
                                             static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                             AV_PIX_FMT_RGB48LE, SWS_POINT, nullptr, nullptr, nullptr);
                std::vector<uint16_t> rgb(static_cast<size_t>(frame->width) * frame->height * 3);
                uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(rgb.data()), nullptr, nullptr, nullptr};
                int strides[4] = {frame->width * 6, 0, 0, 0};
                sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
                clip.pictures.push_back(std::move(rgb));
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        const int index = packet->stream_index;
        if (index == video) {
            avcodec_send_packet(decoder, packet);
            drain();
        } else {
            StreamSeen& s = clip.streams[static_cast<size_t>(index)];
            if (s.packets == 0)
                s.firstSeconds = static_cast<double>(packet->pts) * av_q2d(format->streams[index]->time_base);
            ++s.packets;
            addToChecksum(s.checksum, packet->data, static_cast<size_t>(packet->size));
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    drain();
    sws_freeContext(scale);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return clip;
}

// The audio and subtitle streams, in order (MP4 writes chapters as a data
// stream of their own).
std::vector<const StreamSeen*> otherStreams(const ClipSeen& clip) {
    std::vector<const StreamSeen*> other;
    for (const StreamSeen& s : clip.streams)
        if (s.type == AVMEDIA_TYPE_AUDIO || s.type == AVMEDIA_TYPE_SUBTITLE) other.push_back(&s);
    return other;
}

size_t lineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class VideoStreams : public ::testing::Test {
protected:
    void SetUp() override {
        ffmpeg = ffmpegForTest();
        if (ffmpeg.empty()) return;
    }
    void makeClip(std::vector<std::string> args) {
        args.insert(args.begin(), {"-hide_banner", "-loglevel", "error", "-y"});
        const ProgramRun run = runProgram(ffmpeg, args, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    // 2 s at 30 frames a second, 64x48, with a tone: H.264 and AAC in MP4
    // (and MOV, Matroska), VP9 and Opus in WebM. MP4 and MOV keep their
    // index in front, so that a cut file still opens.
    void makeClipsWithSound() {
        const std::vector<std::string> source = {"-f",  "lavfi", "-i", "testsrc2=size=64x48:rate=30", "-f", "lavfi",
                                                 "-i", "sine=frequency=440:sample_rate=48000", "-t", "2"};
        const struct {
            std::string name;
            std::vector<std::string> codecs;
        } clips[] = {
            {"av.mp4", {"-c:v", "libx264", "-c:a", "aac", "-movflags", "+faststart"}},
            {"av.mov", {"-c:v", "libx264", "-c:a", "aac", "-movflags", "+faststart"}},
            {"av.mkv", {"-c:v", "libx264", "-c:a", "aac"}},
            {"av.webm", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"}},
        };
        for (const auto& c : clips) {
            std::vector<std::string> args = source;
            args.insert(args.end(), c.codecs.begin(), c.codecs.end());
            args.push_back(c.name);
            makeClip(args);
        }
    }
    // A script for sh with the tool as $0.
    ProgramRun runShell(const std::string& script, const std::string& stdoutPath = "") {
        return runProgram("/bin/sh", {"-c", script, LUMIVEX_TOOL_PATH}, dir.path(), stdoutPath);
    }
    TempDir dir;
    std::string ffmpeg;
};

// Audio comes through as it was, packet for packet and at the same times,
// into every container that takes its codec, the side-by-side too; so do
// subtitles, chapters and the title where the container keeps them. A
// stream that the container does not take is left out with one warning.
TEST_F(VideoStreams, AudioSubtitlesChaptersAndMetadataAreCopied) {
    makeClipsWithSound();
    writeText(dir / "subs.srt", "1\n00:00:00,200 --> 00:00:00,900\nfirst\n\n2\n00:00:01,000 --> 00:00:01,800\nsecond\n");
    writeText(dir / "meta.txt",
              ";FFMETADATA1\ntitle=Harbour at dusk\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Boats\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Lights\n");
    makeClip({"-i", "av.mkv", "-i", "subs.srt", "-i", "meta.txt", "-map", "0", "-map", "1", "-map_metadata", "2",
              "-map_chapters", "2", "-c", "copy", "-c:s", "srt", "carried.mkv"});
    // An MPEG program stream, whose last frame comes without a time, and a
    // transport stream; both start after zero (0.5 s and 1.4 s).
    makeClip({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "2",
              "-c:v", "mpeg2video", "-c:a", "mp2", "av.mpg"});
    makeClip({"-i", "av.mp4", "-c:v", "copy", "-c:a", "mp2", "av.ts"});
    // Sound that runs on for a second after the last frame, beside raw
    // frames, which the decoder gives back as soon as it has them.
    makeClip({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30", "-f", "lavfi", "-i", "sine=frequency=440", "-t:v",
              "0.5", "-t:a", "1.5", "-c:v", "rawvideo", "-pix_fmt", "rgb24", "-c:a", "aac", "long.nut"});
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> outputs;
        size_t streamsKept;      // of the source's other streams, from the first
        const char* leftOut;     // the warning, if one is left out
        bool chapters;
    } cases[] = {
        {{"video", "av.mp4", "--out", "o.mp4", "--side-by-side", "s.mp4"}, {"o.mp4", "s.mp4"}, 1, nullptr, false},
        {{"video", "av.mov", "--out", "o.mov"}, {"o.mov"}, 1, nullptr, false},
        {{"video", "long.nut", "--out", "o.mp4"}, {"o.mp4"}, 1, nullptr, false},
        {{"video", "av.mpg", "--out", "o.mkv", "--codec", "ffv1"}, {"o.mkv"}, 1, nullptr, false},
        {{"video", "av.ts", "--out", "o.mkv"}, {"o.mkv"}, 1, nullptr, false},
        {{"video", "av.webm", "--out", "o.mkv", "--codec", "ffv1"}, {"o.mkv"}, 1, nullptr, false},
        {{"video", "av.webm", "--out", "o.mp4"}, {"o.mp4"}, 1, nullptr, false},
        {{"video", "av.webm", "--out", "o.mov"}, {"o.mov"}, 0, "stream 1 (opus audio) does not go into MOV; left out", false},
        {{"video", "carried.mkv", "--out", "o.mkv", "--side-by-side", "s.mkv"}, {"o.mkv", "s.mkv"}, 2, nullptr, true},
        {{"video", "carried.mkv", "--out", "o.mp4"},
         {"o.mp4"},
         1,
         "stream 2 (subrip subtitles) does not go into MP4; left out",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " -> " + c.outputs[0]);
        const ClipSeen source = seeClip(dir / c.args[1]);
        const ProgramRun run = runTool(c.args, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        if (c.leftOut != nullptr) {
            EXPECT_EQ(lineCount(run.err), 1u) << run.err;
            EXPECT_NE(run.err.find(c.leftOut), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
        for (const std::string& name : c.outputs) {
            SCOPED_TRACE(name);
            const ClipSeen out = seeClip(dir / name);
            EXPECT_EQ(out.frames, source.frames);
            EXPECT_EQ(std::adjacent_find(out.micros.begin(), out.micros.end(), std::greater_equal<int64_t>()),
                      out.micros.end())
                << "the frames' times do not increase";
            const auto from = otherStreams(source), to = otherStreams(out);
            ASSERT_EQ(to.size(), c.streamsKept);
            for (size_t k = 0; k < to.size(); ++k) {
                EXPECT_EQ(to[k]->type, from[k]->type) << k;
                EXPECT_EQ(to[k]->codec, from[k]->codec) << k;
                EXPECT_EQ(to[k]->packets, from[k]->packets) << k;
                EXPECT_EQ(to[k]->checksum, from[k]->checksum) << k;
                // At the same time (Matroska keeps times in milliseconds),
                // from a source that starts after zero moved back by its
                // start like every stream.
                EXPECT_NEAR(to[k]->firstSeconds, from[k]->firstSeconds - std::max(source.start, 0.0), 0.0015) << k;
            }
            if (source.start > 0) {
                EXPECT_NEAR(out.start, 0, 0.0015);
            }
            if (c.chapters) {
                EXPECT_EQ(out.chapters, source.chapters);
                EXPECT_EQ(out.title, "Harbour at dusk");
            }
        }
        for (const std::string& name : c.outputs) fs::remove(dir / name);
    }
}

// A Matroska clip whose streams start at 1 s, with chapters at 0 to 1 s and
// 1 to 2 s: it is whole (its streams' DURATION tags are where they end, not
// how long they run), and its new clip starts at zero with everything moved
// back by 1 s, so the chapter before the pictures is left out.
TEST_F(VideoStreams, AClipThatStartsLateStartsAtZero) {
    makeClipsWithSound();
    writeText(dir / "meta.txt",
              ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Before\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Boats\n");
    makeClip({"-i", "av.mkv", "-i", "meta.txt", "-map", "0", "-map_chapters", "1", "-c", "copy", "-output_ts_offset",
              "1", "late.mkv"});
    const ClipSeen source = seeClip(dir / "late.mkv");
    ASSERT_NEAR(source.start, 1.0, 0.03);
    const ProgramRun run = runTool({"video", "late.mkv", "--out", "o.mkv", "--codec", "ffv1"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const ClipSeen out = seeClip(dir / "o.mkv");
    EXPECT_NEAR(out.start, 0, 0.0015);
    ASSERT_EQ(out.micros.size(), source.micros.size());
    for (size_t k = 0; k < out.micros.size(); ++k)
        EXPECT_NEAR(out.micros[k], source.micros[k] - source.start * 1e6, 1500) << k;
    EXPECT_EQ(out.chapters, (std::vector<std::pair<double, std::string>>{{0.0, "Boats"}}));
}

// A phone clip turned by -90 degrees with pixels of 64:45 at 25 frames a
// second: every output keeps the sample aspect ratio and the frame rate,
// MP4 and MOV the rotation and the time base too (Matroska keeps times in
// milliseconds, and the muxer here writes no rotation).
TEST_F(VideoStreams, RotationAspectRatioFrameRateAndTimeBaseAreKept) {
    makeClip({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-t", "0.4", "-vf", "setsar=64/45", "-c:v",
              "libx264", "plain.mp4"});
    makeClip({"-i", "plain.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=-90", "turned.mp4"});
    const ClipSeen source = seeClip(dir / "turned.mp4");
    ASSERT_TRUE(source.rotation.has_value());
    ASSERT_DOUBLE_EQ(*source.rotation, -90);
    ASSERT_EQ(av_cmp_q(source.sampleAspect, AVRational{64, 45}), 0);
    const struct {
        const char* out;
        const char* codec;
        bool rotationAndTimeBase;
    } cases[] = {{"o.mp4", "hevc", true}, {"o.mov", "hevc", true}, {"o.mkv", "ffv1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const ProgramRun run = runTool({"video", "turned.mp4", "--out", c.out, "--codec", c.codec}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const ClipSeen out = seeClip(dir / c.out);
        EXPECT_EQ(av_cmp_q(out.sampleAspect, AVRational{64, 45}), 0)
            << out.sampleAspect.num << ":" << out.sampleAspect.den;
        EXPECT_EQ(av_cmp_q(out.frameRate, AVRational{25, 1}), 0) << out.frameRate.num << "/" << out.frameRate.den;
        EXPECT_EQ(out.micros, source.micros);
        if (c.rotationAndTimeBase) {
            ASSERT_TRUE(out.rotation.has_value());
            EXPECT_DOUBLE_EQ(*out.rotation, -90);
            EXPECT_EQ(av_cmp_q(out.timeBase, source.timeBase), 0) << out.timeBase.num << "/" << out.timeBase.den;
        }
    }
}

// The sum over a picture's inner rows of |2 row(y) - row(y-1) - row(y+1)|:
// large where two fields of different moments are woven into one frame.
double combing(const std::vector<uint16_t>& rgb, int width, int height) {
    double sum = 0;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 0; x < width * 3; ++x) {
            const auto at = [&](int row) { return static_cast<double>(rgb[static_cast<size_t>(row) * width * 3 + x]); };
            sum += std::abs(2 * at(y) - at(y - 1) - at(y + 1));
        }
    return sum;
}

// Interlaced MPEG-2, top field first: a light bar moving 4 pixels a field
// over grey, so that woven fields show its edges as teeth. By default it is
// deinterlaced, with one warning naming the field order, the output marked
// progressive and its teeth gone; with --keep-fields it is processed as
// woven frames and the output marked top field first, in Matroska and MOV.
TEST_F(VideoStreams, InterlacedClipsAreDeinterlacedUnlessTheFieldsAreKept) {
    makeClip({"-f", "lavfi", "-i",
              "color=c=0x404040:s=64x48:r=50,format=yuv420p[bg];color=c=0xc0c0c0:s=16x48:r=50,format=yuv420p[bar];"
              "[bg][bar]overlay=x='mod(n*4,48)':y=0",
              "-t", "0.4", "-vf", "tinterlace=interleave_top,fieldorder=tff", "-c:v", "mpeg2video", "-flags",
              "+ilme+ildct", "-top", "1", "-q:v", "2", "fields.mkv"});
    ASSERT_EQ(seeClip(dir / "fields.mkv").fieldOrder, AV_FIELD_TT);
    const struct {
        bool keepFields;
        const char* out;
        const char* codec;
        AVFieldOrder written;
    } cases[] = {
        {false, "p.mkv", "ffv1", AV_FIELD_PROGRESSIVE},
        {true, "f.mkv", "ffv1", AV_FIELD_TT},
        {false, "p.mov", "hevc", AV_FIELD_PROGRESSIVE},
        {true, "f.mov", "hevc", AV_FIELD_TT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        std::vector<std::string> args = {"video", "fields.mkv", "--out", c.out, "--codec", c.codec};
        if (c.keepFields) args.push_back("--keep-fields");
        const ProgramRun run = runTool(args, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        if (c.keepFields) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.err,
                      "lumivex: warning: fields.mkv: interlaced (top field first): deinterlaced with bwdif "
                      "(--keep-fields processes the fields as they are)\n");
        }
        const ClipSeen out = seeClip(dir / c.out);
        EXPECT_EQ(out.fieldOrder, c.written);
        EXPECT_EQ(out.micros, seeClip(dir / "fields.mkv").micros);
    }
    const ClipSeen deinterlaced = seeClip(dir / "p.mkv", true), woven = seeClip(dir / "f.mkv", true);
    ASSERT_EQ(deinterlaced.pictures.size(), woven.pictures.size());
    ASSERT_GE(woven.pictures.size(), 3u);
    for (size_t k = 1; k < woven.pictures.size(); ++k)
        EXPECT_LT(combing(deinterlaced.pictures[k], 64, 48), 0.2 * combing(woven.pictures[k], 64, 48)) << "frame " << k;
}

// HEVC tagged PQ or HLG with BT.2020 primaries is refused with one line
// before anything is written; --assume-sdr processes it.
TEST_F(VideoStreams, AnHdrClipIsRefusedUnlessAssumedSdr) {
    const struct {
        const char* name;
        const char* transfer;
        const char* said;
    } cases[] = {
        {"pq.mp4", "smpte2084", "the clip is HDR (PQ transfer, bt2020 primaries); the engine takes SDR"},
        {"hlg.mkv", "arib-std-b67", "the clip is HDR (HLG transfer, bt2020 primaries); the engine takes SDR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeClip({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-t", "0.2", "-pix_fmt", "yuv420p10le", "-c:v",
                  "libx265", "-x265-params",
                  std::string("log-level=error:colorprim=bt2020:colormatrix=bt2020nc:transfer=") + c.transfer,
                  "-color_primaries", "bt2020", "-color_trc", c.transfer, "-colorspace", "bt2020nc", c.name});
        const std::vector<std::string> before = listDirectory(dir.path());
        const ProgramRun refused = runTool({"video", c.name, "--out", "o.mkv", "--codec", "ffv1"}, dir.path());
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err, std::string("lumivex: error: ") + c.name + ": " + c.said +
                                   " (--assume-sdr processes it as SDR)\n");
        EXPECT_EQ(listDirectory(dir.path()), before);
        const ProgramRun assumed =
            runTool({"video", c.name, "--out", "o.mkv", "--codec", "ffv1", "--assume-sdr"}, dir.path());
        ASSERT_EQ(assumed.exitCode, 0) << assumed.err;
        EXPECT_EQ(seeClip(dir / "o.mkv").frames, 5);
        fs::remove(dir / "o.mkv");
    }
}

// The clip named as libavformat takes it: standard input ("-" and
// "pipe:"), a "file:" URL, an image sequence. Each run's FFV1 output is
// frame for frame that of the clip read from its file.
TEST_F(VideoStreams, ClipsAreReadFromWhereverLibavformatReads) {
    makeClip({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30", "-t", "0.5", "-c:v", "ffv1", "clip.mkv"});
    for (int k = 1; k <= 3; ++k) {
        Image picture = makeTestPicture(64, 48);
        for (uint16_t& v : picture.samples) v = static_cast<uint16_t>((v + 60 * k) % 256);
        writePngFile(picture, dir / ("img00" + std::to_string(k) + ".png"));
    }
    ASSERT_EQ(runTool({"video", "clip.mkv", "--out", "file.mkv", "--codec", "ffv1"}, dir.path()).exitCode, 0);
    const ClipSeen fromFile = seeClip(dir / "file.mkv", true);
    ASSERT_EQ(fromFile.frames, 15);
    const struct {
        const char* script;
        const char* out;
    } cases[] = {
        {"exec \"$0\" video - --out o1.mkv --codec ffv1 < clip.mkv", "o1.mkv"},
        {"cat clip.mkv | \"$0\" video pipe: --out o2.mkv --codec ffv1", "o2.mkv"},
        {"exec \"$0\" video file:clip.mkv --out o3.mkv --codec ffv1", "o3.mkv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const ProgramRun run = runShell(c.script);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, std::string("wrote ") + c.out + " (15 frames, 64x48)\n");
        const ClipSeen out = seeClip(dir / c.out, true);
        EXPECT_EQ(out.micros, fromFile.micros);
        EXPECT_TRUE(out.pictures == fromFile.pictures);
    }

    // The HDR rendition reads the clip twice, which standard input cannot give.
    const ProgramRun twice = runShell("exec \"$0\" video - --out h.mp4 --hdr < clip.mkv");
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_EQ(twice.err,
              "lumivex: error: --hdr: the HDR rendition reads the clip twice, so it cannot come from standard input\n");
    EXPECT_FALSE(fs::exists(dir / "h.mp4"));

    // Three pictures, 25 a second (the image sequence's default), each its
    // own frame: the second differs from the first.
    const ProgramRun sequence = runTool({"video", "img%03d.png", "--out", "seq.mkv", "--codec", "ffv1"}, dir.path());
    ASSERT_EQ(sequence.exitCode, 0) << sequence.err;
    const ClipSeen seq = seeClip(dir / "seq.mkv", true);
    EXPECT_EQ(seq.micros, (std::vector<int64_t>{0, 40000, 80000}));
    ASSERT_EQ(seq.pictures.size(), 3u);
    EXPECT_NE(seq.pictures[0], seq.pictures[1]);
}

// --out - (or /dev/stdout) with --format mkv or nut streams the clip to
// standard output (a pipe here, or a file standard output is sent to) and
// the report to standard error; what comes out of the pipe is the clip the file run
// writes, with its audio. Without --format, with MP4, with FFV1 in NUT or
// on a terminal it is refused.
TEST_F(VideoStreams, AClipGoesToStandardOutputAsAStream) {
    makeClipsWithSound();
    ASSERT_EQ(runTool({"video", "av.mp4", "--out", "file.mkv", "--codec", "ffv1"}, dir.path()).exitCode, 0);
    const ClipSeen fromFile = seeClip(dir / "file.mkv", true);
    const ClipSeen source = seeClip(dir / "av.mp4");
    // FFV1 (frame for frame the file run's) goes into Matroska only, HEVC
    // into NUT too (whose muxer shifts all times alike so that the encoder's
    // reordered frames start at zero).
    const struct {
        const char* script;
        const char* out;
        const char* stdoutFile;
        bool ffv1;
        const char* named;  // in the report
    } cases[] = {
        {"\"$0\" video av.mp4 --out - --format mkv --codec ffv1 | cat > piped.mkv", "piped.mkv", "", true,
         "standard output"},
        {"\"$0\" video av.mp4 --out - --format nut | cat > piped.nut", "piped.nut", "", false, "standard output"},
        {"exec \"$0\" video av.mp4 --out - --format mkv --codec ffv1", "sent.mkv", "sent.mkv", true,
         "standard output"},
        {"\"$0\" video av.mp4 --out /dev/stdout --format mkv --codec ffv1 | cat > named.mkv", "named.mkv", "", true,
         "/dev/stdout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string stdoutPath = *c.stdoutFile != 0 ? (dir / c.stdoutFile).string() : "";
        const ProgramRun run = runShell(c.script, stdoutPath);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, std::string("wrote ") + c.named + " (60 frames, 64x48)\n");
        const ClipSeen out = seeClip(dir / c.out, c.ffv1);
        EXPECT_EQ(out.frames, fromFile.frames);
        if (c.ffv1) {
            EXPECT_EQ(out.micros, fromFile.micros);
            EXPECT_TRUE(out.pictures == fromFile.pictures);
        }
        const auto audio = otherStreams(out), original = otherStreams(source);
        ASSERT_EQ(audio.size(), 1u);
        EXPECT_EQ(audio[0]->codec, "aac");
        EXPECT_EQ(audio[0]->packets, original[0]->packets);
        EXPECT_EQ(audio[0]->checksum, original[0]->checksum);
    }
    const struct {
        std::vector<std::string> args;
        const char* said;
    } refused[] = {
        {{"video", "av.mp4", "--out", "-"}, "--out: -: standard output needs --format mkv or nut"},
        {{"video", "av.mp4", "--out", "-", "--format", "mp4"},
         "--out: -: standard output takes a stream, Matroska or NUT (--format mkv or nut), not mp4"},
        {{"video", "av.mp4", "--out", "-", "--format", "nut", "--codec", "ffv1"},
         "--out: -: FFV1 goes into Matroska, a .mkv file"},
    };
    const std::vector<std::string> before = listDirectory(dir.path());
    for (const auto& r : refused) {
        const ProgramRun run = runTool(r.args, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("lumivex: error: ") + r.said + "\n");
        EXPECT_EQ(listDirectory(dir.path()), before);
    }
    // Nor is a clip written to a terminal.
    TempDir capture;
    TerminalTool onTerminal = startToolOnTerminal({"video", "av.mp4", "--out", "-", "--format", "mkv"}, dir.path(),
                                                  capture.path(), false, true);
    const ProgramRun terminal = waitForToolOnTerminal(onTerminal);
    EXPECT_EQ(terminal.exitCode, 1);
    EXPECT_EQ(terminal.out, "");
    EXPECT_EQ(terminal.err,
              "lumivex: error: --out: -: standard output is a terminal; send the clip to a file or a pipe\n");
    EXPECT_EQ(listDirectory(dir.path()), before);
}

// Half of each clip: refused with one line and no output, in MP4, MOV,
// Matroska and WebM alike, from a file or a pipe; with --allow-short it takes the frames that
// decode (as many as libavformat decodes from the cut file) with one
// warning. The whole clips pass as they are.
TEST_F(VideoStreams, TruncatedClipsAreRefusedUnlessShortIsAllowed) {
    makeClipsWithSound();
    for (const char* name : {"av.mp4", "av.mov", "av.mkv", "av.webm"}) {
        SCOPED_TRACE(name);
        const std::string whole = readText(dir / name);
        const std::string cut = std::string("cut-") + name;
        writeText(dir / cut, whole.substr(0, whole.size() / 2));
        const int decodable = seeClip(dir / cut).frames;
        ASSERT_GT(decodable, 5);
        ASSERT_LT(decodable, 50);

        const std::vector<std::string> before = listDirectory(dir.path());
        const ProgramRun refused = runTool({"video", cut, "--out", "o.mkv", "--codec", "ffv1", "--csv", "o.csv"}, dir.path());
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(lineCount(refused.err), 1u) << refused.err;
        EXPECT_EQ(refused.err.rfind("lumivex: error: " + cut + ": the clip is truncated: its frames end at ", 0), 0u)
            << refused.err;
        EXPECT_NE(refused.err.find("(--allow-short takes what decodes)"), std::string::npos) << refused.err;
        EXPECT_EQ(listDirectory(dir.path()), before);
        // The same through a pipe, where nothing can be looked up further on.
        const ProgramRun piped = runShell("cat " + cut + " | \"$0\" video - --out o.mkv --codec ffv1");
        EXPECT_EQ(piped.exitCode, 1);
        EXPECT_EQ(piped.err.rfind("lumivex: error: standard input: the clip is truncated: ", 0), 0u) << piped.err;
        EXPECT_EQ(listDirectory(dir.path()), before);

        const ProgramRun taken =
            runTool({"video", cut, "--out", "o.mkv", "--codec", "ffv1", "--allow-short"}, dir.path());
        ASSERT_EQ(taken.exitCode, 0) << taken.err;
        EXPECT_EQ(lineCount(taken.err), 1u) << taken.err;
        EXPECT_NE(taken.err.find("taking the frames that decode"), std::string::npos) << taken.err;
        EXPECT_EQ(seeClip(dir / "o.mkv").frames, decodable);
        fs::remove(dir / "o.mkv");

        const ProgramRun wholeRun = runTool({"video", name, "--out", "o.mkv", "--codec", "ffv1"}, dir.path());
        EXPECT_EQ(wholeRun.exitCode, 0) << wholeRun.err;
        EXPECT_EQ(wholeRun.err, "");
        fs::remove(dir / "o.mkv");
    }
}

// Where each video packet of a clip lies in its file: offset and size.
std::vector<std::pair<int64_t, int64_t>> videoPacketPlaces(const fs::path& path) {
    std::vector<std::pair<int64_t, int64_t>> places;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.string().c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return places;
    }
    avformat_find_stream_info(format, nullptr);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == video) places.emplace_back(packet->pos, packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return places;
}

// An MP4 (its index at the front) cut inside a video sample, the sample's
// data cut off part way: refused with one line that names --allow-short;
// with it, the frames that decode are taken (as many as libavcodec decodes
// from the cut file, the damaged sample passed over) with one warning
// naming their count. Cut points in samples early, midway, late and the
// last, and between two samples.
TEST_F(VideoStreams, AClipCutInsideASampleKeepsTheFramesThatDecodeWhenShortIsAllowed) {
    av_log_set_level(AV_LOG_QUIET);  // libav's own reports of the damage, from seeClip
    makeClip({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30", "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=48000", "-t", "2", "-c:v", "libx264", "-g", "30", "-c:a", "aac",
              "-movflags", "+faststart", "big.mp4"});
    const auto places = videoPacketPlaces(dir / "big.mp4");
    ASSERT_EQ(places.size(), 60u);
    const std::string whole = readText(dir / "big.mp4");
    const struct {
        size_t sample;
        double into;  // how far into the sample the cut lands
    } cases[] = {{12, 0.5}, {30, 0.3}, {48, 0.7}, {59, 0.5}, {40, 0.0}};
    for (const auto& c : cases) {
        const int64_t cutAt = places[c.sample].first + static_cast<int64_t>(c.into * places[c.sample].second);
        SCOPED_TRACE("cut at byte " + std::to_string(cutAt) + ", in sample " + std::to_string(c.sample));
        writeText(dir / "cut.mp4", whole.substr(0, static_cast<size_t>(cutAt)));
        const int decodable = seeClip(dir / "cut.mp4").frames;
        ASSERT_GT(decodable, 0);
        ASSERT_LT(decodable, 60);

        const std::vector<std::string> before = listDirectory(dir.path());
        const ProgramRun refused = runTool({"video", "cut.mp4", "--out", "o.mkv", "--codec", "ffv1"}, dir.path());
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(lineCount(refused.err), 1u) << refused.err;
        EXPECT_EQ(refused.err.rfind("lumivex: error: cut.mp4: ", 0), 0u) << refused.err;
        EXPECT_NE(refused.err.find("--allow-short"), std::string::npos) << refused.err;
        EXPECT_EQ(listDirectory(dir.path()), before);

        const ProgramRun taken =
            runTool({"video", "cut.mp4", "--out", "o.mkv", "--codec", "ffv1", "--allow-short"}, dir.path());
        ASSERT_EQ(taken.exitCode, 0) << taken.err;
        EXPECT_EQ(lineCount(taken.err), 1u) << taken.err;
        EXPECT_EQ(taken.err.rfind("lumivex: warning: cut.mp4: ", 0), 0u) << taken.err;
        if (c.into > 0) {
            EXPECT_NE(taken.err.find("taking the " + std::to_string(decodable) + " frames that decode"),
                      std::string::npos)
                << taken.err;
        }
        EXPECT_EQ(seeClip(dir / "o.mkv").frames, decodable);
        fs::remove(dir / "o.mkv");
    }
}

// A clip whose frames are stored turned, with a display matrix that turns
// them back (ffmpeg's own decoding, which applies it, gives the upright
// picture): its side-by-side is composed upright, frame by frame the very
// side-by-side of the upright clip (the histograms are the same, so the
// engine's run is), and carries no rotation; the clip itself keeps the
// source's rotation.
TEST_F(VideoStreams, ARotatedClipsSideBySideIsComposedUpright) {
    writePngFile(makeTestPicture(64, 48), dir / "u.png");
    makeClip({"-loop", "1", "-framerate", "30", "-t", "0.3", "-i", "u.png", "-vf", "format=rgb24", "-c:v", "png",
              "upright.mov"});
    makeClip({"-i", "upright.mov", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "upright.rgb"});
    const std::vector<std::string> settings = {"--codec", "ffv1", "--ratio", "0.3", "--mode", "camera"};
    std::vector<std::string> args = {"video", "upright.mov", "--out", "o.mkv", "--side-by-side", "expected.mkv"};
    args.insert(args.end(), settings.begin(), settings.end());
    ASSERT_EQ(runTool(args, dir.path()).exitCode, 0);
    const ClipSeen expected = seeClip(dir / "expected.mkv", true);
    ASSERT_EQ(expected.pictures.size(), 9u);
    const struct {
        const char* stored;  // the filter that turns the upright picture into the stored frames
        const char* rotate;  // the rotation that turns them back
        double rotation;     // as libavutil reads it back
    } cases[] = {{"transpose=1", "90", 90}, {"transpose=2", "-90", -90}, {"hflip,vflip", "180", -180}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        makeClip({"-i", "upright.mov", "-vf", std::string(c.stored) + ",format=rgb24", "-c:v", "png", "stored.mov"});
        makeClip({"-i", "stored.mov", "-c", "copy", "-metadata:s:v:0", std::string("rotate=") + c.rotate, "turned.mov"});
        makeClip({"-i", "turned.mov", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "shown.rgb"});
        ASSERT_EQ(readText(dir / "shown.rgb"), readText(dir / "upright.rgb")) << "the fixture is shown upright";

        args = {"video", "turned.mov", "--out", "o.mkv", "--side-by-side", "s.mkv"};
        args.insert(args.end(), settings.begin(), settings.end());
        ProgramRun run = runTool(args, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const ClipSeen side = seeClip(dir / "s.mkv", true);
        ASSERT_EQ(side.pictures.size(), expected.pictures.size());
        for (size_t k = 0; k < side.pictures.size(); ++k)
            EXPECT_EQ(side.pictures[k], expected.pictures[k]) << "frame " << k;

        // In MP4 the clip keeps the rotation and the side-by-side has none.
        run = runTool({"video", "turned.mov", "--out", "o.mp4", "--side-by-side", "s.mp4"}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const ClipSeen turned = seeClip(dir / "o.mp4"), sideClip = seeClip(dir / "s.mp4");
        ASSERT_TRUE(turned.rotation.has_value());
        EXPECT_DOUBLE_EQ(*turned.rotation, c.rotation);
        EXPECT_FALSE(sideClip.rotation.has_value());
        fs::remove(dir / "o.mkv");
        fs::remove(dir / "s.mkv");
        fs::remove(dir / "o.mp4");
        fs::remove(dir / "s.mp4");
    }
}

}  // namespace
}  // namespace lumivex::tool::test
