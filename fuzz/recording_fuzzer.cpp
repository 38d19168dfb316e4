// libFuzzer target of the reader of replay recordings (JSON lines): the input
// is the file, read frame by frame as `lumivex replay` reads it. The file lies
// in the fuzzer's own folder beside two pictures that its histograms may name
// (room.png and street.png, the example recording's).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "reader_fuzzing.h"
#include "session/replay_input.h"

namespace {

// A histogram may name any picture; inputs that could reach outside the
// folder (a '/' written out or escaped) are skipped, so that no device or
// pipe of the machine is read.
bool staysInFolder(std::string_view text) {
    if (text.find('/') != std::string_view::npos) return false;
    for (size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at + 1)) {
        const std::string_view rest = text.substr(at + 1);
        if (rest.size() >= 5 && rest[0] == 'u' && rest[1] == '0' && rest[2] == '0' && rest[3] == '2' &&
            (rest[4] == 'f' || rest[4] == 'F'))
            return false;
    }
    return true;
}

void placePictures() {
    for (const char* name : {"room.png", "street.png"})
        std::filesystem::copy_file(std::filesystem::path(LUMIVEX_EXAMPLE_DIR) / name,
                                   lumivex::fuzz::privateFolder() / name,
                                   std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    placePictures();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!staysInFolder(std::string_view(reinterpret_cast<const char*>(data), size))) return -1;
    const std::filesystem::path path = lumivex::fuzz::writeInputFile("recording.jsonl", data, size);
    lumivex::fuzz::readInput("recording", [&] {
        lumivex::tool::ReplayReader reader(path);
        lumivex::tool::ReplayFrame frame;
        while (reader.next(frame)) {
        }
    });
    return 0;
}
