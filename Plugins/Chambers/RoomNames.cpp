// Room names from project paths.

#include "RoomNames.h"

#include <vector>

namespace chambers {

// Splits the path at slashes, skipping empty pieces, and settles on one piece by looking for the
// first ".lane".
std::string projectName(const std::string& path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (components.empty()) return std::string(lobby);
    for (std::size_t index = 0; index < components.size(); ++index)
        if (components[index] == ".lane") {
            // "/src/app/.lane/fix" gives "app"; in ".lane/fix" nothing stands before the marker,
            // so the last piece, "fix", is used.
            if (index > 0) return components[index - 1];
            break;
        }
    return components.back();
}

}  // namespace chambers
