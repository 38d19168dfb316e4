// The explore page's files, built into the program (explore_page/, turned
// into a table at build time): the server hands out nothing else of its own.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace lumivex::tool {

struct PageAsset {
    std::string_view path;         // as requested: "/index.html", "/explore.js", ...
    std::string_view contentType;
    std::string_view body;
};

std::span<const PageAsset> pageAssets();

}  // namespace lumivex::tool
