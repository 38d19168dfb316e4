// Where each frame of a replay stands on the plot's x axis: at its time
// stamp, in seconds from the first frame, so that frame rates and pauses are
// what the recording or the clip says. A pause (a gap of 501 ms or more, the
// gap after which the engine applies a new LUT at once) splits the frames
// into runs, and the plot's lines break between them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "plot/svg_axes.h"

namespace lumivex::tool {

struct FrameListingRow;

struct ReplayTimeline {
    // False when every frame has the same time stamp (or there is only
    // one): then x is the frame number.
    bool bySeconds = false;
    Scale scale{0, 1, 0, 1};        // seconds (or frames) onto pixels
    std::vector<double> x;          // the pixel of each row
    std::vector<size_t> runStarts;  // the first row of each run between pauses, 0 first
};

// A time stamp earlier than one before it (the engine sees a negative gap)
// stands where the latest one does.
ReplayTimeline replayTimeline(const std::vector<FrameListingRow>& rows, double left, double right);

// Vertical grid lines from y1 to y2 at steps of whole, half, fifth ...
// seconds, labelled at labelY with the seconds, in a group "timeAxis"
// (each line carries its value in data-value); by frame number when the
// timeline is not by seconds.
std::string timeAxisSvg(const ReplayTimeline& timeline, double y1, double y2, double labelY);

// The frame numbers as a second axis along y (short ticks upward, labels
// above them), at the frames' own places on the time axis, in a group
// "frameAxis" (each tick carries data-frame); labels that would crowd the
// one before are left out. Nothing when the timeline is by frame number.
std::string frameAxisSvg(const ReplayTimeline& timeline, const std::vector<FrameListingRow>& rows, double y,
                         double labelGap);

// A light band from y1 to y2 over each pause, in a group "pauses" (each band
// carries data-from and data-to, the frames before and after it), with
// its length in seconds at labelY where there is room.
std::string pauseBandsSvg(const ReplayTimeline& timeline, const std::vector<FrameListingRow>& rows, double y1,
                          double y2, double labelY);

}  // namespace lumivex::tool
