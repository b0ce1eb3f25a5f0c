#pragma once

// The web front's page files, built into the program from the scripts and the style sheet beside
// this file: each served at its own path, the scripts in the order the page runs them.

#include <span>
#include <string_view>

namespace vexo::host {

struct FrontAsset {
    enum class Kind { script, style };
    Kind kind;
    std::string_view path;  // where the front serves it, such as "/front.js"
    std::string_view body;
};

// The style sheet first, then the page's scripts in the order the page runs them.
std::span<const FrontAsset> frontAssets();
// The file served at this path, or null.
const FrontAsset* frontAsset(std::string_view path);

}  // namespace vexo::host
