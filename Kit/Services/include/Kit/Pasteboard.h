#pragma once

// The general pasteboard for plug-ins: the view layer's (UI/Services/Pasteboard.h), with the
// usual operations on it. A dragged thread travels on it under `ThreadDrag::pasteboardType()`.
// Main thread.

#include "Kit/Export.h"
#include "Kit/ThreadDrag.h"

#include "UI/Services/Pasteboard.h"

#include <optional>
#include <string>

namespace vexo {

using Pasteboard = ui::Pasteboard;

// Replaces the general pasteboard's contents with the text as plain text.
VEXO_EXPORT void copyText(const std::string& text);
// Replaces the pasteboard's contents with the dragged thread, under its pasteboard type.
VEXO_EXPORT void writeThreadDrag(Pasteboard& pasteboard, const ThreadDrag& drag);
// The dragged thread on the pasteboard, if one is there.
VEXO_EXPORT std::optional<ThreadDrag> readThreadDrag(const Pasteboard& pasteboard);

}  // namespace vexo
