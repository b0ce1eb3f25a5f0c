// An automation tab's saved state as JSON bytes.

#include "Store/TabState.h"

#include "Model/Coding.h"

namespace vexo::clockwork {

// Bytes that raise a DecodingError count as no saved state; an exception of another type would
// pass through to the caller.
std::optional<TabState> TabState::read(const std::optional<Data>& data) {
    if (!data) return std::nullopt;
    try {
        base::Json json = readJSONBytes(*data);
        return TabState{readUUID(requiredMember(json, "automation"))};
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// The key must stay the one that read asks for.
Data TabState::data() const { return writeJSONBytes(base::Json::object({{"automation", uuidJSON(automation)}})); }

}  // namespace vexo::clockwork
