#include "media/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "media/libav_shared.h"
#include "support/staged_file.h"
#include "support/tool_error.h"
#include "support/worker_queue.h"

namespace lumivex::tool {
namespace {

// x265's mastering display: chromaticities in units of 0.00002, luminance
// in units of 0.0001 cd/m^2, green first.
std::string x265MasterDisplay(const HdrStreamMetadata& hdr) {
    const auto xy = [](double v) { return std::to_string(std::lround(v / 0.00002)); };
    const Chromaticities& c = hdr.mastering;
    return "G(" + xy(c.gx) + "," + xy(c.gy) + ")B(" + xy(c.bx) + "," + xy(c.by) + ")R(" + xy(c.rx) + "," +
           xy(c.ry) + ")WP(" + xy(c.wx) + "," + xy(c.wy) + ")L(" + std::to_string(std::lround(hdr.maxLuminance / 0.0001)) +
           "," + std::to_string(std::lround(hdr.minLuminance / 0.0001)) + ")";
}

// The same as the container's stream side data, in libavutil's rationals.
void addHdrSideData(AVStream* stream, const HdrStreamMetadata& hdr, const std::string& name) {
    auto* display = reinterpret_cast<AVMasteringDisplayMetadata*>(
        av_stream_new_side_data(stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, sizeof(AVMasteringDisplayMetadata)));
    auto* light = reinterpret_cast<AVContentLightMetadata*>(
        av_stream_new_side_data(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, sizeof(AVContentLightMetadata)));
    if (display == nullptr || light == nullptr) fail(name, 0, "", "out of memory");
    *display = AVMasteringDisplayMetadata{};
    const auto xy = [](double v) { return AVRational{static_cast<int>(std::lround(v / 0.00002)), 50000}; };
    const Chromaticities& c = hdr.mastering;
    display->display_primaries[0][0] = xy(c.rx);
    display->display_primaries[0][1] = xy(c.ry);
    display->display_primaries[1][0] = xy(c.gx);
    display->display_primaries[1][1] = xy(c.gy);
    display->display_primaries[2][0] = xy(c.bx);
    display->display_primaries[2][1] = xy(c.by);
    display->white_point[0] = xy(c.wx);
    display->white_point[1] = xy(c.wy);
    display->max_luminance = AVRational{static_cast<int>(std::lround(hdr.maxLuminance / 0.0001)), 10000};
    display->min_luminance = AVRational{static_cast<int>(std::lround(hdr.minLuminance / 0.0001)), 10000};
    display->has_primaries = 1;
    display->has_luminance = 1;
    light->MaxCLL = hdr.maxCll;
    light->MaxFALL = hdr.maxFall;
}

// The free function of a buffer that wraps memory owned elsewhere.
void keepBuffer(void*, uint8_t*) {}


// Metadata of the source, less what describes the source's own encoding
// or length, which the new file states for itself.
void copyMetadata(AVDictionary*& to, const AVDictionary* from) {
    av_dict_copy(&to, from, 0);
    for (const char* key : {"encoder", "DURATION", "major_brand", "minor_version", "compatible_brands"})
        av_dict_set(&to, key, nullptr, 0);
}

// Whether the container takes a stream of these parameters as it is: its
// list of codecs says so, and a trial set-up of the container with the
// stream alone, writing nowhere, succeeds (MOV lists Opus, for one, and
// then refuses it).
bool containerTakes(const AVOutputFormat& container, const AVCodecParameters& parameters) {
    if (avformat_query_codec(&container, parameters.codec_id, FF_COMPLIANCE_NORMAL) != 1) return false;
    AVFormatContext* trial = nullptr;
    if (avformat_alloc_output_context2(&trial, &container, nullptr, nullptr) < 0 || trial == nullptr) return false;
    AVStream* stream = avformat_new_stream(trial, nullptr);
    const int bufferSize = 4096;
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    // A sink that takes every write and every seek, as a file does.
    AVIOContext* sink =
        buffer == nullptr ? nullptr
                          : avio_alloc_context(
                                buffer, bufferSize, 1, nullptr, nullptr,
                                [](void*, uint8_t*, int size) { return size; },
                                [](void*, int64_t, int) -> int64_t { return 0; });
    bool takes = false;
    if (stream != nullptr && sink != nullptr && avcodec_parameters_copy(stream->codecpar, &parameters) >= 0) {
        stream->codecpar->codec_tag = 0;
        trial->pb = sink;
        takes = avformat_init_output(trial, nullptr) >= 0;
    }
    avformat_free_context(trial);
    if (sink != nullptr) av_freep(&sink->buffer);
    else av_free(buffer);
    avio_context_free(&sink);
    return takes;
}

// What the container is called in messages.
std::string containerTitle(const AVOutputFormat& format) {
    const std::string name = format.name;
    if (name == "matroska") return "Matroska";
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// The source's chapters with their titles, moved back by `startMicros`
// like the streams; what then lies before zero is cut off (containers take
// no chapter there).
void copyChapters(AVFormatContext& to, const AVFormatContext& from, int64_t startMicros, const std::string& name) {
    for (unsigned i = 0; i < from.nb_chapters; ++i) {
        const AVChapter& c = *from.chapters[i];
        const int64_t by = av_rescale_q(startMicros, AVRational{1, 1000000}, c.time_base);
        if (c.end - by <= 0 || c.end < c.start) continue;
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (chapter == nullptr) fail(name, 0, "", "out of memory");
        chapter->id = c.id;
        chapter->time_base = c.time_base;
        chapter->start = std::max<int64_t>(c.start - by, 0);
        chapter->end = c.end - by;
        av_dict_copy(&chapter->metadata, c.metadata, 0);
        int count = static_cast<int>(to.nb_chapters);
        av_dynarray_add(&to.chapters, &count, chapter);
        if (to.chapters == nullptr) fail(name, 0, "", "out of memory");
        to.nb_chapters = static_cast<unsigned>(count);
    }
}
}  // namespace


struct VideoWriter::State {
    std::string name;
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scale = nullptr;
    AVFrame* source = nullptr;  // wraps the samples given to write(), rescaled
    std::vector<uint16_t> rescaled;
    AVPacket* packet = nullptr;
    bool headerWritten = false;
    bool finished = false;
    uint32_t width = 0, height = 0;
    VideoCodec codec = VideoCodec::Hevc10;
    // The source's streams copied as they are: input index -> output
    // stream, with the input stream's time base.
    struct Copied {
        AVStream* stream;
        AVRational sourceTimeBase;
    };
    std::map<int, Copied> copied;
    AVPacket* copyPacket = nullptr;
    // Where the source starts (microseconds, when after zero): every
    // stream moves back by it, so that the new clip starts at zero with
    // its streams as they were to one another.
    int64_t sourceStart = 0;

    void moveBack(AVPacket& p, AVRational timeBase) const {
        if (sourceStart == 0) return;
        const int64_t by = av_rescale_q(sourceStart, AVRational{1, 1000000}, timeBase);
        if (p.pts != AV_NOPTS_VALUE) p.pts -= by;
        if (p.dts != AV_NOPTS_VALUE) p.dts -= by;
    }

    // Frames in the encoder's format, handed to a thread of their own that
    // sends them to the encoder and writes its packets, so that the next
    // frame's conversion overlaps the encoder's taking of this one.
    struct FrameDeleter {
        void operator()(AVFrame* f) const { av_frame_free(&f); }
    };
    struct Converted {
        std::unique_ptr<AVFrame, FrameDeleter> frame;
    };
    std::optional<WorkerQueue<Converted>> encoding;
    // The encoding thread writes the video's packets while the caller
    // writes the copied streams' packets: one muxer call at a time.
    std::mutex muxing;

    ~State() {
        encoding.reset();  // its thread uses everything below
        sws_freeContext(scale);
        av_frame_free(&source);
        av_packet_free(&packet);
        av_packet_free(&copyPacket);
        avcodec_free_context(&encoder);
        if (format != nullptr) {
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends a frame (or nullptr to flush) and writes what comes out.
    void encode(AVFrame* f) {
        int rc = avcodec_send_frame(encoder, f);
        if (rc < 0) avfail(name, "cannot encode", rc);
        for (;;) {
            rc = avcodec_receive_packet(encoder, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) avfail(name, "cannot encode", rc);
            // The muxer needs a duration for the last frame to count it.
            if (packet->duration == 0 && encoder->framerate.num > 0)
                packet->duration = av_rescale_q(1, av_inv_q(encoder->framerate), encoder->time_base);
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            moveBack(*packet, stream->time_base);
            packet->stream_index = stream->index;
            const std::lock_guard<std::mutex> lock(muxing);
            rc = av_interleaved_write_frame(format, packet);
            if (rc < 0) avfail(name, "cannot write", rc);
        }
    }
};

VideoWriter::VideoWriter(const std::filesystem::path& path, const std::string& name, const std::string& containerName,
                         VideoCodec codec, uint32_t width, uint32_t height, int timeBaseNum, int timeBaseDen,
                         double frameRate, const VideoColourTags& tags, const HdrStreamMetadata* hdr,
                         const VideoReader* source, const VideoEncoding& encoding, bool upright)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.name = name;
    s.width = width;
    s.height = height;
    s.codec = codec;
    // Encoders (libx265) start threads; they inherit the block and keep it.
    const CleanupSignalsBlocked block;
    int rc = avformat_alloc_output_context2(&s.format, nullptr, containerName.c_str(), nullptr);
    if (rc < 0 || s.format == nullptr) avfail(name, "cannot set up the container " + containerName, rc);
    const AVCodec* encoder =
        codec == VideoCodec::Ffv1 ? avcodec_find_encoder(AV_CODEC_ID_FFV1) : avcodec_find_encoder_by_name("libx265");
    if (encoder == nullptr)
        fail(name, 0, "", codec == VideoCodec::Ffv1 ? "no FFV1 encoder in libavcodec" : "no libx265 encoder in libavcodec");
    s.stream = avformat_new_stream(s.format, nullptr);
    s.encoder = avcodec_alloc_context3(encoder);
    if (s.stream == nullptr || s.encoder == nullptr) fail(name, 0, "", "out of memory");
    s.encoder->width = static_cast<int>(width);
    s.encoder->height = static_cast<int>(height);
    s.encoder->time_base = AVRational{timeBaseNum, timeBaseDen};
    s.encoder->framerate = av_d2q(frameRate, 100000);
    s.encoder->sample_aspect_ratio = AVRational{1, 1};
    AVFormatContext* from = source != nullptr ? source->container() : nullptr;
    AVStream* fromVideo = source != nullptr ? from->streams[source->videoStreamIndex()] : nullptr;
    if (source != nullptr) {
        // The source's shape of pixel, frame rate and fields.
        const AVRational sar = av_guess_sample_aspect_ratio(from, fromVideo, nullptr);
        if (sar.num > 0 && sar.den > 0) s.encoder->sample_aspect_ratio = sar;
        const AVRational rate = av_guess_frame_rate(from, fromVideo, nullptr);
        if (rate.num > 0 && rate.den > 0) s.encoder->framerate = rate;
        s.encoder->field_order = source->deinterlaces() || !source->interlaced()
                                     ? AV_FIELD_PROGRESSIVE
                                     : fromVideo->codecpar->field_order;
    }
    if (codec == VideoCodec::Ffv1) {
        s.encoder->pix_fmt = AV_PIX_FMT_RGB48LE;
        s.encoder->color_range = AVCOL_RANGE_JPEG;
        s.encoder->colorspace = AVCOL_SPC_RGB;
        s.encoder->level = 3;
        s.encoder->thread_count = static_cast<int>(encoding.threads);  // slices; 0: as many as the machine has
        av_opt_set_int(s.encoder->priv_data, "slices", 16, 0);
    } else {
        s.encoder->pix_fmt = AV_PIX_FMT_YUV420P10LE;
        s.encoder->color_range = AVCOL_RANGE_MPEG;
        s.encoder->colorspace = hdr != nullptr ? AVCOL_SPC_BT2020_NCL : AVCOL_SPC_BT709;
        // libx265 takes the thread count for its frame threads (whole frames
        // encoded at once, their number sized to its pool by default: the
        // codec context's default of 1 would encode one frame at a time).
        s.encoder->thread_count = 0;
        av_opt_set(s.encoder->priv_data, "preset", encoding.preset.c_str(), 0);
        // With HDR, libx265 writes the mastering display and light level SEI.
        // Its thread pool has `threads` threads, by default one a core.
        std::string params = "log-level=error";
        if (encoding.threads != 0) params += ":pools=" + std::to_string(encoding.threads);
        if (hdr != nullptr)
            params += ":hdr10=1:master-display=" + x265MasterDisplay(*hdr) + ":max-cll=" + std::to_string(hdr->maxCll) +
                      "," + std::to_string(hdr->maxFall);
        av_opt_set(s.encoder->priv_data, "x265-params", params.c_str(), 0);
        av_opt_set_double(s.encoder->priv_data, "crf", encoding.crf, 0);
    }
    s.encoder->color_primaries = static_cast<AVColorPrimaries>(tags.primaries);
    s.encoder->color_trc = static_cast<AVColorTransferCharacteristic>(tags.transfer);
    if ((s.format->oformat->flags & AVFMT_GLOBALHEADER) != 0) s.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(s.encoder, encoder, nullptr);
    if (rc < 0) avfail(name, "cannot open the encoder", rc);
    rc = avcodec_parameters_from_context(s.stream->codecpar, s.encoder);
    if (rc < 0) avfail(name, "cannot set up the stream", rc);
    s.stream->time_base = s.encoder->time_base;
    if (hdr != nullptr && codec == VideoCodec::Hevc10) addHdrSideData(s.stream, *hdr, name);
    if (source != nullptr) {
        s.stream->sample_aspect_ratio = s.encoder->sample_aspect_ratio;
        s.stream->avg_frame_rate = s.encoder->framerate;
        s.stream->r_frame_rate = s.encoder->framerate;
        size_t size = 0;
        const uint8_t* matrix = av_stream_get_side_data(fromVideo, AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (matrix != nullptr && !upright) {
            uint8_t* rotation = av_stream_new_side_data(s.stream, AV_PKT_DATA_DISPLAYMATRIX, size);
            if (rotation == nullptr) fail(name, 0, "", "out of memory");
            std::memcpy(rotation, matrix, size);
        }
        s.stream->disposition = fromVideo->disposition & ~AV_DISPOSITION_ATTACHED_PIC;
        copyMetadata(s.stream->metadata, fromVideo->metadata);
        copyMetadata(s.format->metadata, from->metadata);
        if (from->start_time != AV_NOPTS_VALUE && from->start_time > 0)
            s.sourceStart = av_rescale_q(from->start_time, AV_TIME_BASE_Q, AVRational{1, 1000000});
        copyChapters(*s.format, *from, s.sourceStart, name);
        for (unsigned i = 0; i < from->nb_streams; ++i) {
            const AVStream* in = from->streams[i];
            const AVMediaType type = in->codecpar->codec_type;
            if (static_cast<int>(i) == source->videoStreamIndex() ||
                (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE))
                continue;
            if (!containerTakes(*s.format->oformat, *in->codecpar)) {
                const char* codecName = avcodec_get_name(in->codecpar->codec_id);
                warnOnce("left out " + name + " " + std::to_string(i),
                         name + ": stream " + std::to_string(i) + " (" + codecName +
                             (type == AVMEDIA_TYPE_AUDIO ? " audio" : " subtitles") + ") does not go into " +
                             containerTitle(*s.format->oformat) + "; left out");
                continue;
            }
            AVStream* out = avformat_new_stream(s.format, nullptr);
            if (out == nullptr) fail(name, 0, "", "out of memory");
            rc = avcodec_parameters_copy(out->codecpar, in->codecpar);
            if (rc < 0) avfail(name, "cannot set up the stream", rc);
            out->codecpar->codec_tag = 0;  // the container's own
            out->time_base = in->time_base;
            out->disposition = in->disposition;
            copyMetadata(out->metadata, in->metadata);
            s.copied[static_cast<int>(i)] = {out, in->time_base};
        }
        s.copyPacket = av_packet_alloc();
        if (s.copyPacket == nullptr) fail(name, 0, "", "out of memory");
    }
    rc = avio_open(&s.format->pb, path.string().c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) avfail(name, "cannot create the file", rc);
    rc = avformat_write_header(s.format, nullptr);
    if (rc < 0) avfail(name, "cannot write", rc);
    s.headerWritten = true;

    s.source = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (s.source == nullptr || s.packet == nullptr) fail(name, 0, "", "out of memory");
    if (codec == VideoCodec::Hevc10) {
        s.scale = makeScaler(static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_GBRP16LE,
                             AV_PIX_FMT_YUV420P10LE, SWS_BICUBIC | SWS_ACCURATE_RND,
                             hdr != nullptr ? ScalerMatrix::Bt2020ToLimited : ScalerMatrix::Bt709ToLimited,
                             encoding.threads);
        if (s.scale == nullptr) fail(name, 0, "", "cannot set up the colour conversion");
    }
}

VideoWriter::~VideoWriter() = default;

void VideoWriter::write(const std::vector<uint16_t>& rgb16, int64_t pts) {
    State& s = *state_;
    if (!s.encoding) s.encoding.emplace(2, [&s](State::Converted& c) { s.encode(c.frame.get()); });
    State::Converted& converted = s.encoding->slot();
    int rc = 0;
    if (!converted.frame) {
        converted.frame.reset(av_frame_alloc());
        if (!converted.frame) fail(s.name, 0, "", "out of memory");
        converted.frame->format = s.encoder->pix_fmt;
        converted.frame->width = static_cast<int>(s.width);
        converted.frame->height = static_cast<int>(s.height);
        rc = av_frame_get_buffer(converted.frame.get(), 0);
    } else {
        rc = av_frame_make_writable(converted.frame.get());
    }
    if (rc < 0) avfail(s.name, "out of memory", rc);
    AVFrame* frame = converted.frame.get();
    const size_t rowBytes = static_cast<size_t>(s.width) * 3 * sizeof(uint16_t);
    if (s.codec == VideoCodec::Ffv1) {
        // 16-bit samples in host order; the tool runs on little-endian hosts.
        for (uint32_t y = 0; y < s.height; ++y)
            std::memcpy(frame->data[0] + static_cast<size_t>(y) * static_cast<size_t>(frame->linesize[0]),
                        rgb16.data() + static_cast<size_t>(y) * s.width * 3, rowBytes);
    } else {
        // libswscale takes full-scale RGB of more than 8 bits to be 255 << 8
        // (it widens its 8-bit YUV levels by shifting), not 65535: given
        // 65535 it writes white as 943, not 940, and every level 0.4% high.
        // Samples rescaled from 65535 to 65280 for 1.0 convert within half
        // a code of the BT.709 and BT.2100 limited-range levels. 65280 / 65535
        // is 256 / 257, and round(v x 256 / 257) = v - round(v / 257), here
        // without a division (exact for every 16-bit v; 3.4 ms a 1080p frame).
        // The samples go to libswscale as planes G, B, R: it reads planar
        // 16-bit RGB several times faster than packed (the same luma; chroma
        // filtered down from every pixel rather than from pairs).
        const size_t plane = static_cast<size_t>(s.width) * s.height;
        s.rescaled.resize(3 * plane);
        uint16_t* const g = s.rescaled.data();
        uint16_t* const b = g + plane;
        uint16_t* const r = b + plane;
        const auto rescale = [](uint16_t v) {
            return static_cast<uint16_t>(v - ((static_cast<uint32_t>(v) + 128u) * 0xFF01u >> 24));
        };
        for (size_t i = 0; i < plane; ++i) {
            r[i] = rescale(rgb16[3 * i]);
            g[i] = rescale(rgb16[3 * i + 1]);
            b[i] = rescale(rgb16[3 * i + 2]);
        }
        // The rescaled planes as a reference-counted frame (without a copy),
        // so that the conversion runs in slices on libswscale's threads.
        AVFrame* source = s.source;
        source->format = AV_PIX_FMT_GBRP16LE;
        source->width = static_cast<int>(s.width);
        source->height = static_cast<int>(s.height);
        source->buf[0] = av_buffer_create(reinterpret_cast<uint8_t*>(s.rescaled.data()),
                                          s.rescaled.size() * sizeof(uint16_t), keepBuffer, nullptr,
                                          AV_BUFFER_FLAG_READONLY);
        if (source->buf[0] == nullptr) fail(s.name, 0, "", "out of memory");
        const int planeBytes = static_cast<int>(s.width * sizeof(uint16_t));
        for (int k = 0; k < 3; ++k) {
            source->data[k] = reinterpret_cast<uint8_t*>(s.rescaled.data() + static_cast<size_t>(k) * plane);
            source->linesize[k] = planeBytes;
        }
        rc = sws_scale_frame(s.scale, frame, source);
        av_frame_unref(source);
        if (rc < 0) avfail(s.name, "cannot convert the frame", rc);
    }
    frame->pts = pts;
    s.encoding->push();
}

void VideoWriter::copy(const AVPacket& packet) {
    State& s = *state_;
    const auto found = s.copied.find(packet.stream_index);
    if (found == s.copied.end()) return;
    int rc = av_packet_ref(s.copyPacket, &packet);
    if (rc < 0) avfail(s.name, "out of memory", rc);
    av_packet_rescale_ts(s.copyPacket, found->second.sourceTimeBase, found->second.stream->time_base);
    s.moveBack(*s.copyPacket, found->second.stream->time_base);
    s.copyPacket->stream_index = found->second.stream->index;
    s.copyPacket->pos = -1;
    const std::lock_guard<std::mutex> lock(s.muxing);
    rc = av_interleaved_write_frame(s.format, s.copyPacket);
    if (rc < 0) avfail(s.name, "cannot write", rc);
}

void VideoWriter::finish() {
    State& s = *state_;
    if (s.encoding) s.encoding->drain();
    s.encode(nullptr);
    int rc = av_write_trailer(s.format);
    if (rc < 0) avfail(s.name, "cannot write", rc);
    rc = avio_closep(&s.format->pb);
    if (rc < 0) avfail(s.name, "cannot write", rc);
    s.finished = true;
}

std::string containerFor(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".mp4") return "mp4";
    if (ext == ".mkv") return "matroska";
    if (ext == ".mov") return "mov";
    if (ext == ".nut") return "nut";
    return "";
}

std::string containerNamed(const std::string& format) {
    if (format == "mp4" || format == "mov" || format == "nut") return format;
    if (format == "mkv") return "matroska";
    return "";
}

}  // namespace lumivex::tool
