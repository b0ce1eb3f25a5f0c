// The text of a chat route.

#include "Store/ChatRoute.h"

#include "Base/PercentEncoding.h"

namespace vexo::parley {

// Turns a route into text or a thread id by testing for the thread alternative first; with only
// two alternatives, what remains is the new-thread form.
std::string ChatRoute::string() const {
    if (const Thread* thread = std::get_if<Thread>(&value)) return "thread/" + thread->id;
    const std::optional<std::string>& folder = std::get<New>(value).folder;
    return folder ? "new?folder=" + base::percentEncodeQuery(*folder) : "new";
}

std::optional<std::string> ChatRoute::threadID() const {
    if (const Thread* thread = std::get_if<Thread>(&value)) return thread->id;
    return std::nullopt;
}

}  // namespace vexo::parley
