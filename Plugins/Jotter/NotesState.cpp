// A notes tab's saved state as JSON.

#include "NotesState.h"

#include "NotesKey.h"

namespace jotter {

// Turns a tab's saved bytes into a state whose key can be handed to notesFile() and names a file
// there, with the two JSON functions writing and reading its fields.
NotesState NotesState::decode(const std::optional<vexo::Data>& bytes) {
    const NotesState workspace{std::string(workspaceKey), std::nullopt};
    if (!bytes) return workspace;
    try {
        NotesState state = vexo::decodeJSON<NotesState>(*bytes);
        // A key such as "a/b" discards the whole state, its folder included.
        return isNoteKey(state.key) ? state : workspace;
    } catch (const vexo::DecodingError&) {
        return workspace;
    }
}

vexo::base::Json toJSON(const NotesState& state) {
    return vexo::JSONObjectWriter().field("key", state.key).optionalField("folder", state.folder).finish();
}

void fromJSON(const vexo::base::Json& json, NotesState& out) {
    out.key = vexo::decodeField<std::string>(json, "key");
    out.folder = vexo::decodeOptionalField<std::string>(json, "folder");
}

}  // namespace jotter
