#pragma once

// Text from outside (a pull request's title, a thread's title, an artifact's name, a room's note)
// drawn among VEXO's own text: its bidirectional controls (embeddings, overrides and isolates,
// U+202A–U+202E and U+2066–U+2069) are taken out, so no title can reverse or reorder itself or the
// text around it; its letters keep their own direction. Plain functions; any thread.

#include <string>
#include <string_view>

namespace vexo::base {

// `text` (UTF-8) without its bidirectional controls; everything else, invalid bytes included, as is.
std::string withoutBidiControls(std::string_view text);

}  // namespace vexo::base
