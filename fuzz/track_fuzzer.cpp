// libFuzzer target of the reader of settings tracks (`video --ratio-track`,
// JSON lines): the input is the file, read as a clip plays it, the settings
// asked for at the first frame and then after the last line's time.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "reader_fuzzing.h"
#include "session/metadata_options.h"
#include "session/settings_track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path path = lumivex::fuzz::writeInputFile("track.jsonl", data, size);
    lumivex::fuzz::readInput("track", [&] {
        lumivex::tool::SettingsTrack track(path, lumivex::tool::FrameSettings{});
        track.at(0);
        track.at(std::numeric_limits<int64_t>::max());
    });
    return 0;
}
