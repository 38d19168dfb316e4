// Marks along the time axis for the frames where something happened (a
// recalculation, an immediate frame, a change of the brightness ratio).
//
// While there are few of them, each frame gets its own mark, carrying its
// frame number in data-frame. On a long run the marks would merge into a
// solid bar, so there the frames are binned into columns a few pixels wide,
// and each column with marked frames gets a bar (or a dot) carrying
// data-count, the marked frames in it, and data-frames, all its frames; a
// bar's height is the share of the column's frames that are marked, so the
// strip shows how often it happened.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lumivex::tool {

struct FrameListingRow;
struct ReplayTimeline;

enum class MarkShape { Tick, Dot };

// More marks than this are binned.
size_t frameMarkLimit(const ReplayTimeline& timeline);

// The marks of the rows `marked` (indices into rows, in order), in a group
// with this id, between y = top and y = bottom (a dot sits at the middle).
std::string frameMarksSvg(const std::string& id, const std::vector<size_t>& marked,
                          const std::vector<FrameListingRow>& rows, const ReplayTimeline& timeline, double top,
                          double bottom, const char* colour, MarkShape shape);

}  // namespace lumivex::tool
