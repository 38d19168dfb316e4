// What the explore server offers and reads: the samples it lists, the
// frames of a clip however they are asked for, and errors that name no
// path of the server.
#include "serve/explore_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "media/colour_tags.h"
#include "media/png_io.h"
#include "media/video_writer.h"
#include "support/tool_error.h"
#include "testing/test_clips.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

// LUMIVEX_SAMPLE_IMAGES_DIR set for the scope, warnings kept.
class SampleFolder {
public:
    explicit SampleFolder(const fs::path& folder) {
        const char* before = std::getenv("LUMIVEX_SAMPLE_IMAGES_DIR");
        if (before != nullptr) before_ = before;
        setenv("LUMIVEX_SAMPLE_IMAGES_DIR", folder.c_str(), 1);
        previous_ = setWarningSink([this](const std::string& text) { warnings.push_back(text); });
    }
    ~SampleFolder() {
        setWarningSink(previous_);
        if (before_)
            setenv("LUMIVEX_SAMPLE_IMAGES_DIR", before_->c_str(), 1);
        else
            unsetenv("LUMIVEX_SAMPLE_IMAGES_DIR");
    }
    SampleFolder(const SampleFolder&) = delete;
    SampleFolder& operator=(const SampleFolder&) = delete;
    std::vector<std::string> warnings;

private:
    std::optional<std::string> before_;
    WarningSink previous_;
};

std::vector<std::string> namesOf(const std::vector<ExploreSource>& sources) {
    std::vector<std::string> names;
    for (const ExploreSource& s : sources) names.push_back(s.name);
    return names;
}

// A sample whose header cannot be read is not offered; one cut inside its
// picture data is (its header is whole), and its error names it without
// the folder.
TEST(ExploreSources, SamplesWhoseHeaderCannotBeReadAreLeftOut) {
    TempDir folder;
    writePngFile(makeTestPicture(48, 32), folder / "good.png");
    writeJpeg(folder / "good.jpg", makeTestPicture(48, 32), 90);
    const std::string jpeg = readText(folder / "good.jpg");
    const std::string png = readText(folder / "good.png");
    writeText(folder / "header-cut.jpg", jpeg.substr(0, 200));
    writeText(folder / "header-cut.png", png.substr(0, 20));
    writeText(folder / "not-a-picture.png", "text\n");
    writeText(folder / "empty.jpg", "");
    writeText(folder / "data-cut.jpg", jpeg.substr(0, jpeg.size() - 300));
    writeText(folder / "notes.txt", "not a sample\n");
    SampleFolder samples(folder.path());
    const std::vector<ExploreSource> listed = sampleSources();
    EXPECT_EQ(namesOf(listed), (std::vector<std::string>{"data-cut.jpg", "good.jpg", "good.png"}));
    for (const ExploreSource& s : listed) EXPECT_EQ(s.origin, SourceOrigin::Sample);
    ASSERT_EQ(samples.warnings.size(), 4u);
    for (const std::string& warning : samples.warnings) {
        EXPECT_EQ(warning.find(folder.path().string()), std::string::npos) << warning;
        EXPECT_NE(warning.find("left out"), std::string::npos) << warning;
    }

    ExploreSources sources(listed);
    try {
        sources.picture(0);
        ADD_FAILURE() << "a picture cut inside its data was read";
    } catch (const ToolError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("data-cut.jpg: ", 0), 0u) << message;
        EXPECT_EQ(message.find(folder.path().string()), std::string::npos) << message;
    }
}

// The samples the install script puts in place, where they are: the one
// cut short is not offered.
TEST(ExploreSources, TheInstalledSamplesOfferOnlyPicturesThatOpen) {
    const fs::path installed = LUMIVEX_SAMPLE_IMAGES_DIR;
    if (!fs::exists(installed / "truncated.jpg")) GTEST_SKIP() << "no " << installed / "truncated.jpg";
    SampleFolder samples(installed);
    const std::vector<std::string> names = namesOf(sampleSources());
    EXPECT_EQ(std::count(names.begin(), names.end(), "truncated.jpg"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "astronaut.png"), 1);
}

TEST(ExploreSources, MessagesNameTheSourceInPlaceOfItsPath) {
    struct Case {
        std::string message, path, name, shown;
    };
    const Case cases[] = {
        {"/srv/pics/a.jpg: corrupt JPEG picture", "/srv/pics/a.jpg", "a.jpg", "a.jpg: corrupt JPEG picture"},
        {"/srv/pics/./a.jpg: cut", "/srv/pics/./a.jpg", "a.jpg", "a.jpg: cut"},
        {"/srv/pics/a.jpg: cut", "/srv/pics/./a.jpg", "a.jpg", "a.jpg: cut"},
        {"/tmp/up-x/upload-1.png: bad (upload-1.png)", "/tmp/up-x/upload-1.png", "my photo.png",
         "my photo.png: bad (upload-1.png)"},
        // A picture a recording names, beside it: by its name in the folder.
        {"/srv/rec/run.jsonl:3: /srv/rec/shots/b.png: missing", "/srv/rec/run.jsonl", "run.jsonl",
         "run.jsonl:3: shots/b.png: missing"},
        {"run.jsonl:1: bad", "run.jsonl", "run.jsonl", "run.jsonl:1: bad"},
        {"a.png: a.png again", "a.png", "a.png", "a.png: a.png again"},
    };
    for (const Case& c : cases) EXPECT_EQ(withoutPath(c.message, c.path, c.name), c.shown) << c.message;
}

// Frames 1 s apart (so that the container's index has many entries), each
// its own picture; FFV1, every frame a key frame.
void writeClip(const fs::path& path, int frames) {
    writeFfv1Clip(
        path, 64, 48, frames, [](int k, int s) { return (s + 7 * k) % 256; }, [](int k) { return int64_t{30} * k; });
}

// Asked for in any order, each frame is the one decoding from the start
// gives, byte for byte; a frame far from the last one asked for is reached
// from a seek point, not by decoding from the start, and the frame asked
// for again is not decoded again.
TEST(ExploreSources, ClipFramesAfterSeeksAreTheFramesDecodedInOrder) {
    TempDir work;
    constexpr int kFrames = 160;
    writeClip(work / "clip.mkv", kFrames);
    std::vector<std::vector<uint16_t>> inOrder;
    {
        VideoReader reader(work / "clip.mkv");
        std::vector<uint16_t> rgb;
        int64_t micros = 0, pts = 0;
        while (reader.next(rgb, micros, pts)) inOrder.push_back(rgb);
    }
    ASSERT_EQ(inOrder.size(), static_cast<size_t>(kFrames));
    ExploreSources sources({{"clip.mkv", work / "clip.mkv", SourceKind::Clip, SourceOrigin::Given}});
    ASSERT_TRUE(sources.clip(0)->seekable);
    struct Ask {
        size_t frame;
        size_t mostDecoded;  // frames decoded for it, at most
    };
    const Ask asks[] = {
        {150, 150 - 128 + 1 + 8},  // from the seek point 128 (the index may land a few frames before it)
        {151, 1},                  // on from 150
        {151, 0},                  // the frame given last
        {40, 40 - 32 + 1 + 8},     // back to 32
        {159, 159 - 128 + 1 + 8},  // ahead past a seek point: from 128, not on from 41
        {5, 6},                    // before the first seek point: from the start
        {6, 1},
        {100, 100 - 96 + 1 + 8},
    };
    for (const Ask& a : asks) {
        SCOPED_TRACE("frame " + std::to_string(a.frame));
        const size_t before = sources.decodedFrames();
        const Image picture = sources.clipFrame(0, a.frame, true);
        EXPECT_LE(sources.decodedFrames() - before, a.mostDecoded);
        EXPECT_TRUE(picture.samples == inOrder[a.frame]);
    }
    EXPECT_THROW(sources.clipFrame(0, kFrames, true), ToolError);
}

}  // namespace
}  // namespace lumivex::tool::test
