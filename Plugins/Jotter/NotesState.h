#pragma once

// The saved state of a notes tab: the note's key (a thread id or "workspace") and, optionally, the
// folder of the note's thread, which only "Save Notes to Repo" uses. The plug-in never writes it;
// whatever opens a notes tab does. A plain value, any thread.

#include "Kit/Coding.h"

#include <optional>
#include <string>

namespace jotter {

struct NotesState {
    std::string key;
    std::optional<std::string> folder;

    // The state in a tab's saved bytes. No bytes, bytes that are not an object with a string
    // "key", and a key that names no file in the notes folder all read as the workspace note.
    static NotesState decode(const std::optional<vexo::Data>& bytes);

    friend bool operator==(const NotesState&, const NotesState&) = default;
};

vexo::base::Json toJSON(const NotesState& state);
void fromJSON(const vexo::base::Json& json, NotesState& out);

}  // namespace jotter
