// Chat settings: the tables of modes, models and efforts, their titles, and the JSON form.

#include "Store/ChatSettings.h"

#include "Kit/Coding.h"

#include "Base/TextCase.h"

namespace vexo::parley {

// Holds the choices offered for mode, model and effort, and looks up titles and symbols by id.
// Settings keep plain id strings, so a value outside the tables survives the JSON form unchanged
// and still gets a title through a fallback.
const std::array<ChatSettings::Choice, 4> ChatSettings::modes{{
    {"default", "Ask for approval", "hand.raised"},
    {"acceptEdits", "Auto-accept edits", "pencil.and.outline"},
    {"plan", "Plan", "list.bullet.clipboard"},
    {"bypassPermissions", "Full access", "exclamationmark.shield"},
}};

const std::array<ChatSettings::Choice, 3> ChatSettings::models{{
    {"opus", "Opus", ""},
    {"sonnet", "Sonnet", ""},
    {"haiku", "Haiku", ""},
}};

const std::array<ChatSettings::Choice, 5> ChatSettings::efforts{{
    {"low", "Low", ""},
    {"medium", "Medium", ""},
    {"high", "High", ""},
    {"xhigh", "Extra high", ""},
    {"max", "Max", ""},
}};

namespace {

// Returns a pointer into the table itself, which lives as long as the program, or null for an
// unknown id, which each caller must handle.
template <std::size_t N>
const ChatSettings::Choice* chosen(const std::array<ChatSettings::Choice, N>& table, const std::string& id) {
    for (const ChatSettings::Choice& choice : table)
        if (choice.id == id) return &choice;
    return nullptr;
}

}  // namespace

// An unknown mode is shown by its raw id, unlike models and efforts, which are capitalized.
std::string ChatSettings::modeTitle() const {
    const Choice* mode = chosen(modes, permissionMode);
    return mode ? std::string(mode->title) : permissionMode;
}

// The fallback is the symbol of the "default" mode.
std::string ChatSettings::modeSymbol() const {
    const Choice* mode = chosen(modes, permissionMode);
    return mode ? std::string(mode->symbol) : "hand.raised";
}

std::string ChatSettings::modelTitle() const {
    const Choice* choice = chosen(models, model);
    return choice ? std::string(choice->title) : base::capitalized(model);
}

std::string ChatSettings::effortTitle() const {
    const Choice* choice = chosen(efforts, effort);
    return choice ? std::string(choice->title) : base::capitalized(effort);
}

base::Json toJSON(const ChatSettings& settings) {
    return JSONObjectWriter()
        .field("permissionMode", settings.permissionMode)
        .field("model", settings.model)
        .field("effort", settings.effort)
        .finish();
}

void fromJSON(const base::Json& json, ChatSettings& out) {
    ChatSettings read;
    read.permissionMode = decodeField<std::string>(json, "permissionMode");
    read.model = decodeField<std::string>(json, "model");
    read.effort = decodeField<std::string>(json, "effort");
    // Assigned as a whole at the end, so a decoding exception cannot leave `out` half filled.
    out = std::move(read);
}

}  // namespace vexo::parley
