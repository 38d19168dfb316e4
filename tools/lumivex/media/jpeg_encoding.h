// JPEG pictures made and read in memory through libjpeg (libjpeg-turbo), for
// the files the tool writes: the samples as they are, with no colour
// management on the way in or out.
#pragma once

#include <string>
#include <vector>

#include "media/image.h"

namespace lumivex::tool {

struct JpegSettings {
    int quality = 95;
    bool grey = false;  // one component, from the R samples
    // An ICC profile to embed (APP2 ICC_PROFILE markers); none when empty.
    std::vector<unsigned char> icc;
};

// An 8-bit picture (samples 0..255) as a baseline JPEG with full-resolution
// chroma (4:4:4), a JFIF marker first.
std::string encodeJpeg(const Image& picture, const JpegSettings& settings);

// The samples of JPEG bytes, decoded as libjpeg decodes them: RGB, a grey
// picture's value in all three channels. `name` names the bytes in errors
// (ToolError "NAME: corrupt JPEG picture: ...").
Image decodeJpeg(const std::string& bytes, const std::string& name);

}  // namespace lumivex::tool
