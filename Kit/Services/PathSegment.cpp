// A name as one segment of a URL path.

#include "Kit/PathSegment.h"

#include "Base/PercentEncoding.h"

namespace vexo {

std::optional<std::string> pathSegment(std::string_view text) {
    if (text.empty() || text == "." || text == "..") return std::nullopt;
    return base::percentEncodeComponent(text);
}

}  // namespace vexo
