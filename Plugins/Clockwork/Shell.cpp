// Quoting a text as one shell word.

#include "Shell.h"

namespace vexo::clockwork {

std::string Shell::quote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    quoted += '\'';
    return quoted;
}

}  // namespace vexo::clockwork
