#pragma once

// The text fields of a pending alert (Dialogs.h), one under the other: each shows its placeholder
// and the text the alert keeps for it, and typing writes there, so the answer carries the texts.
// The first field takes the keyboard focus when the alert shows. Give it the alert's id as its
// identity (`id`), so each alert starts with the focus in its first field. Main thread.

#include "UI/Services/Dialogs.h"
#include "UI/State.h"
#include "UI/View.h"

#include <cstdint>
#include <vector>

namespace vexo::ui {

struct AlertFields {
    std::uint64_t id = 0;
    std::vector<AlertTextField> fields;
    State<bool> firstFocused{true};

    AlertFields(std::uint64_t id, std::vector<AlertTextField> fields) : id(id), fields(std::move(fields)) {}
    View body() const;
};

}  // namespace vexo::ui
