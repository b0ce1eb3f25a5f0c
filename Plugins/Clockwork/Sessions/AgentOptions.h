#pragma once

// The models, efforts and permission modes an agent step can choose, each a stored tag with the
// title its editor shows. The empty tag is the default and passes nothing to the host. Constant
// data; any thread.

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vexo::clockwork {

struct AgentOptions {
    using Option = std::pair<std::string_view, std::string_view>;  // tag, title

    static std::span<const Option> models();
    static std::span<const Option> efforts();
    static std::span<const Option> permissions();
    // The title of the first option with the tag, or the tag itself.
    static std::string title(std::span<const Option> list, std::string_view tag);
};

}  // namespace vexo::clockwork
