#include "video/clip_encoding.h"

#include "lumivex.h"
#include "media/colour_tags.h"

namespace lumivex::tool {

namespace {

// The copies of a frame's packets, for one output.
void sharePackets(const std::vector<CopiedPacket>& from, std::vector<CopiedPacket>& to) {
    to.clear();
    for (const CopiedPacket& packet : from) to.push_back(sharePacket(*packet));
}

// A writer's frame: the other streams' packets go in before it.
void writeFrame(VideoWriter& writer, EncodedFrame& f) {
    for (const CopiedPacket& packet : f.packets) writer.copy(*packet);
    f.packets.clear();
    writer.write(f.rgb, f.pts);
}

VideoColourTags tagsOf(const VideoRequest& request, const ClipLightLevels* hdr, int gamut) {
    return hdr != nullptr ? hdrVideoTags(request.hdr == HdrTransfer::Hlg)
                          : sdrVideoTags(gamut, request.codec == VideoCodec::Ffv1);
}

}  // namespace

// libavformat writes each output by its name.
ClipEncoding::ClipEncoding(const VideoRequest& request, const ClipOutputs& outputs, const VideoReader& reader,
                           int lutGamut, const ClipLightLevels* hdr, uint32_t sideWidth, uint32_t sideHeight)
    : output_(outputTarget(request.output)),
      writer_(output_.nameForWriter(), shownOutputName(request.output), outputs.container, request.codec,
              reader.width(), reader.height(), reader.timeBaseNum(), reader.timeBaseDen(), reader.frameRate(),
              tagsOf(request, hdr, lutGamut), hdr != nullptr ? &hdr->clip : nullptr, &reader, request.encoding),
      encode_(4, [this](EncodedFrame& f) { writeFrame(writer_, f); }) {
    if (request.sideBySide) {
        sideOutput_.emplace(outputTarget(*request.sideBySide));
        sideWriter_.emplace(sideOutput_->nameForWriter(), shownOutputName(*request.sideBySide),
                            outputs.sideContainer, request.codec, sideWidth, sideHeight, reader.timeBaseNum(),
                            reader.timeBaseDen(), reader.frameRate(), tagsOf(request, hdr, LUMIVEX_GAMUT_BT709),
                            hdr != nullptr ? &hdr->side : nullptr, &reader, request.encoding, true);
        encodeSide_.emplace(4, [this](EncodedFrame& f) { writeFrame(*sideWriter_, f); });
    }
}

void ClipEncoding::push(int64_t pts, const std::vector<CopiedPacket>& packets) {
    if (encodeSide_) {
        EncodedFrame& side = encodeSide_->slot();
        side.pts = pts;
        sharePackets(packets, side.packets);
        encodeSide_->push();
    }
    EncodedFrame& clip = encode_.slot();
    clip.pts = pts;
    sharePackets(packets, clip.packets);
    encode_.push();
}

void ClipEncoding::finish(VideoReader& reader) {
    encode_.drain();
    if (encodeSide_) encodeSide_->drain();
    // The other streams' packets after the last frame.
    std::vector<CopiedPacket> rest;
    reader.takeCopiedPackets(rest);
    for (const CopiedPacket& packet : rest) {
        writer_.copy(*packet);
        if (sideWriter_) sideWriter_->copy(*packet);
    }
    writer_.finish();
    if (sideWriter_) sideWriter_->finish();
}

void ClipEncoding::stagedFiles(std::vector<StagedFile*>& into) {
    into.push_back(&output_);
    if (sideOutput_) into.push_back(&*sideOutput_);
}

}  // namespace lumivex::tool
