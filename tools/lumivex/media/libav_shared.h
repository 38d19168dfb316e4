// What the clip reader and writer share of libav: its error codes as the
// tool's one-line errors, and the set-up of a libswscale conversion.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <string>

struct SwsContext;

namespace lumivex::tool {

// libav's text for an error code.
std::string averror(int code);
// Throws ToolError "NAME: WHAT: libav's text".
[[noreturn]] void avfail(const std::string& name, const std::string& what, int code);

// How a scaler maps RGB and YUV: libswscale's defaults, or BT.709 from
// full-range RGB to limited-range YUV (what the HEVC stream is tagged with).
enum class ScalerMatrix { Default, Bt709ToLimited, Bt2020ToLimited };

// The one scaler set-up of the reader and the writer: one size, two formats,
// up to `threads` slice threads of its own (0: as many as the machine has;
// started with the cleanup signals blocked, which they keep). nullptr when
// libswscale cannot convert between the formats.
SwsContext* makeScaler(int width, int height, AVPixelFormat from, AVPixelFormat to, int flags,
                       ScalerMatrix matrix, unsigned threads);

}  // namespace lumivex::tool
