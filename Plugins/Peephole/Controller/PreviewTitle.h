#pragma once

// Two rules of a preview tab's state: the title it gives the tab, and where a step through its
// picture gallery lands. Pure, any thread.

#include "Kit/PreviewState.h"

#include <functional>
#include <optional>
#include <string>

namespace vexo::peephole {

// The name when there is one; a file's name, with " — 2 of 5" when it is in a gallery of several;
// else the address's host, else the whole address.
std::string previewTitle(const PreviewState& state);

// The state after moving `offset` entries through the gallery from the shown picture: entries whose
// files are gone are skipped and left out of the gallery. Nothing when there is no gallery, the
// shown picture is not in it, or no picture is left in that direction (no wrap-around).
std::optional<PreviewState> steppedGallery(const PreviewState& state, int offset,
                                           const std::function<bool(const URL&)>& exists);

}  // namespace vexo::peephole
