#pragma once

// A text made one word of a POSIX shell command line, always in single quotes, for the gh command
// lines of the GitHub feeds and the clean command of linked build folders. Any thread.

#include <string>
#include <string_view>

namespace vexo::clockwork {

struct Shell {
    // A single quote, the text with each single quote written as '\'', and a closing single quote.
    static std::string quote(std::string_view text);
};

}  // namespace vexo::clockwork
