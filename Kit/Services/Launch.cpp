// Launch additions.

#include "Kit/Launch.h"

namespace vexo {

// Empty instructions count the same as none, but a folder counts once set.
bool LaunchAdditions::isEmpty() const {
    return (!instructions || instructions->empty()) && environment.empty() && path.empty() && arguments.empty() &&
           !folder;
}

}  // namespace vexo
