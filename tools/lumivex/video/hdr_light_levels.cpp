#include "video/hdr_light_levels.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "session/engine_session.h"
#include "support/progress.h"
#include "support/tool_error.h"
#include "video/engine_pass.h"

namespace lumivex::tool {

ClipLightLevels measureClipLight(const VideoRequest& request, const VideoReaderOptions& options,
                                 ClipRendition& rendition, const std::optional<LumaHistogram>& secondary,
                                 int lutGamut, uint32_t threads) {
    VideoReader first(request.input, options);
    EngineSession session;
    Progress measuring("video (light levels)", static_cast<uint64_t>(std::max<int64_t>(first.frameCountEstimate(), 1)));
    double maxCll = 0, maxFall = 0, sideCll = 0, sideFall = 0, panelPeak = 0;
    ClippedLight clipped, sideClipped;
    const double pixels = static_cast<double>(first.width()) * first.height();
    const double sidePixels = static_cast<double>(rendition.sideWidth()) * rendition.shownHeight();
    runEnginePass(request, first, session, secondary, threads, measuring,
                  [&](size_t, const DecodedFrame& frame, const FrameSettings& settings, const FrameOutcome&,
                      const FrameCall&) {
                      const ClipRendition::FrameLight light =
                          rendition.measure(frame.rgb, session.outputLut(), settings.brightnessRatio);
                      maxCll = std::max(maxCll, light.clip.brightest);
                      maxFall = std::max(maxFall, light.clip.sum / pixels);
                      clipped.add(light.clip.clipped);
                      panelPeak = std::max(panelPeak, light.panelPeak);
                      if (!request.sideBySide) return;
                      sideCll = std::max(sideCll, light.side.brightest);
                      sideFall = std::max(sideFall, light.side.sum / sidePixels);
                      sideClipped.add(light.side.clipped);
                  });
    measuring.finish();
    const double holds = transferPeak(*request.hdr);
    ClipLightLevels levels;
    levels.panelPeak = panelPeak;
    HdrStreamMetadata& m = levels.clip;
    // The mastering display is the raised panel: the LUT output's
    // primaries, D65, its highest peak over the clip (as far as the
    // transfer holds it), a near-black floor.
    m.mastering = chromaticitiesOfGamut(lutGamut);
    m.maxLuminance = std::min(panelPeak, holds);
    m.minLuminance = 0.0001;
    m.maxCll = static_cast<unsigned>(std::lround(maxCll));
    m.maxFall = static_cast<unsigned>(std::lround(maxFall));
    // The HDR side-by-side holds BT.2020 light; its left half, the SDR
    // display, reaches W beside the right half's light.
    HdrStreamMetadata& sm = levels.side;
    sm = m;
    sm.mastering = bt2020Chromaticities();
    sm.maxLuminance = std::min(std::max(panelPeak, request.sdrWhite), holds);
    sm.maxCll = static_cast<unsigned>(std::lround(sideCll));
    sm.maxFall = static_cast<unsigned>(std::lround(sideFall));
    if (const std::string warning = clippedLightWarning(shownOutputName(request.output), *request.hdr, clipped);
        !warning.empty())
        warnOnce("clipped light", warning);
    if (request.sideBySide)
        if (const std::string warning =
                clippedLightWarning(shownOutputName(*request.sideBySide), *request.hdr, sideClipped);
            !warning.empty())
            warnOnce("clipped light, side-by-side", warning);
    return levels;
}

}  // namespace lumivex::tool
