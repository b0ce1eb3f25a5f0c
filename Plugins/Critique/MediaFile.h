#pragma once

// What a file an agent names holds, judged from its first bytes: a picture (a header the shared
// image reader knows) or a video (an ISO media file with "ftyp", or Matroska/WebM). Cards show and
// open only such files, so a path on a card can never run a program. Any thread.

#include <optional>
#include <string>

namespace vexo::critique {

enum class MediaKind { picture, video };

// Nothing when the path is no regular file, cannot be read, or holds neither.
std::optional<MediaKind> mediaKind(const std::string& path);

}  // namespace vexo::critique
