#include "session/metadata_options.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <cstring>

namespace lumivex::tool::test {
namespace {

uint8_t byteAt(const FrameMetadata& m, size_t offset) {
    uint8_t b;
    std::memcpy(&b, reinterpret_cast<const unsigned char*>(&m) + offset, 1);
    return b;
}

uint32_t wordAt(const FrameMetadata& m, size_t offset) {
    uint32_t w;
    std::memcpy(&w, reinterpret_cast<const unsigned char*>(&m) + offset, 4);
    return w;
}

TEST(MetadataOptions, ModeNamesAndTags) {
    EXPECT_EQ(parseModeTag("video"), LUMIVEX_MODE_VIDEO);
    EXPECT_EQ(parseModeTag("EHDR"), LUMIVEX_MODE_VIDEO);
    EXPECT_EQ(parseModeTag("camera"), LUMIVEX_MODE_CAMERA_PREVIEW);
    EXPECT_EQ(parseModeTag("KAPR"), LUMIVEX_MODE_CAMERA_PREVIEW);
    EXPECT_EQ(parseModeTag("other"), 0u);
    EXPECT_EQ(parseModeTag("HDRE"), 0x45524448u);  // bytes in memory order
    for (const char* bad : {"", "vid", "EHDRX", "EH\nR"}) EXPECT_THROW(parseModeTag(bad), std::invalid_argument) << bad;
}

// Where each setting lands in the block, per mode. Offsets from the header:
// statusWord 2056 (videoStatus its top byte 2059), zoomWord 2060 (videoMaxRatio
// 2063), capLevel 2074, sceneWord 2076 (raiseBaseline 2079), gamutWord 2080.
TEST(MetadataOptions, PutsEachSettingWhereTheEngineReadsIt) {
    FrameSettings video;
    video.status = -1;
    video.zoom = 0xAB;
    video.videoMaxRatio = 30;
    video.capLevel = -2;
    video.scene = 7;
    video.inGamut = 5;
    video.outGamut = 12;

    FrameSettings camera = video;
    camera.mode = "camera";
    camera.status = 4;
    camera.zoom = 1000;
    camera.raiseBaseline = -20;

    LumaHistogram primary{}, secondary{};
    primary.bins[3] = 9;
    secondary.bins[250] = 4;

    const FrameMetadata v = buildMetadata(video, primary, secondary);
    EXPECT_EQ(v.modeTag, LUMIVEX_MODE_VIDEO);
    EXPECT_EQ(wordAt(v, 2056), 0xFF000000u);  // status -1 in byte 2059 only
    EXPECT_EQ(byteAt(v, 2059), 0xFF);
    EXPECT_EQ(wordAt(v, 2060), 0x1EAB0000u);  // zoom 0xAB, video max ratio 30 on top
    EXPECT_EQ(v.capLevel, -2);
    EXPECT_EQ(wordAt(v, 2076), 0x00000700u);
    EXPECT_EQ(wordAt(v, 2080), 0x0000050Cu);
    EXPECT_EQ(v.primaryHistogram.bins[3], 9u);
    EXPECT_EQ(v.secondaryHistogram.bins[250], 4u);

    const FrameMetadata c = buildMetadata(camera, primary, secondary);
    EXPECT_EQ(c.modeTag, LUMIVEX_MODE_CAMERA_PREVIEW);
    EXPECT_EQ(c.statusWord, 4);
    EXPECT_EQ(c.zoomWord >> 16, 1000u);  // no video max ratio outside video mode
    EXPECT_EQ(wordAt(c, 2076), 0xEC000700u);  // raise baseline -20 in byte 2079
    EXPECT_EQ(c.raiseBaseline, -20);

    FrameSettings negative = camera;
    negative.status = -3;
    EXPECT_EQ(buildMetadata(negative, primary, secondary).statusWord, -3);
}

TEST(MetadataOptions, ChecksRangesAndSettingsThatDoNotFitTogether) {
    const struct {
        const char* what;
        void (*change)(FrameSettings&);
        const char* field;
    } cases[] = {
        {"status above a byte", [](FrameSettings& s) { s.status = 128; }, "status"},
        {"negative zoom", [](FrameSettings& s) { s.zoom = -1; }, "zoom"},
        {"cap level", [](FrameSettings& s) { s.capLevel = 40000; }, "capLevel"},
        {"scene", [](FrameSettings& s) { s.scene = 256; }, "scene"},
        {"gamut", [](FrameSettings& s) { s.outGamut = 300; }, "outGamut"},
        {"mode", [](FrameSettings& s) { s.mode = "tv"; }, "mode"},
        {"video zoom over the max ratio byte", [](FrameSettings& s) { s.zoom = 1000; }, "zoom"},
        {"ratio", [](FrameSettings& s) { s.brightnessRatio = INFINITY; }, "ratio"},
    };
    EXPECT_FALSE(checkSettings(FrameSettings{}).has_value());
    for (const auto& c : cases) {
        FrameSettings s;
        c.change(s);
        const auto fault = checkSettings(s);
        ASSERT_TRUE(fault.has_value()) << c.what;
        EXPECT_EQ(fault->field, c.field) << c.what;
    }
    FrameSettings camera;
    camera.mode = "camera";
    camera.zoom = 1000;
    EXPECT_FALSE(checkSettings(camera).has_value());
}

TEST(MetadataOptions, CommandLineOptionsFillTheSettingsAndRefuseBadValues) {
    FrameSettings settings;
    CLI::App app;
    addFrameOptions(app, settings);
    const char* good[] = {"x", "--mode", "camera", "--status", "3", "--zoom", "1200", "--cap-level", "-5",
                          "--scene", "1", "--raise-baseline", "20", "--in-gamut", "1", "--out-gamut", "12",
                          "--ratio", "0.25", "--flag", "1"};
    app.parse(static_cast<int>(std::size(good)), const_cast<char**>(good));
    EXPECT_EQ(settings.mode, "camera");
    EXPECT_EQ(settings.status, 3);
    EXPECT_EQ(settings.zoom, 1200);
    EXPECT_EQ(settings.capLevel, -5);
    EXPECT_EQ(settings.scene, 1);
    EXPECT_EQ(settings.raiseBaseline, 20);
    EXPECT_EQ(settings.outGamut, 12);
    EXPECT_EQ(settings.brightnessRatio, 0.25f);
    EXPECT_EQ(settings.frameFlag, 1u);

    for (std::vector<const char*> bad : {std::vector<const char*>{"x", "--status", "200"},
                                         {"x", "--mode", "tv"},
                                         {"x", "--scene", "-1"},
                                         {"x", "--ratio", "half"}}) {
        FrameSettings s;
        CLI::App other;
        addFrameOptions(other, s);
        EXPECT_THROW(other.parse(static_cast<int>(bad.size()), const_cast<char**>(bad.data())), CLI::ParseError)
            << bad[1];
    }
}

}  // namespace
}  // namespace lumivex::tool::test
