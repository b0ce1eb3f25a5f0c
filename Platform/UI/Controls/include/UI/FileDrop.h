#pragma once

// Files dropped on a view, as their bytes under their file names. A front that takes files from
// elsewhere (a browser) hands over what it was given, never a path of its own choosing, so a view
// that takes dropped files reads them from the drop alone. Main thread.

#include "UI/PasteboardItem.h"
#include "UI/View.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::ui {

struct DroppedFile {
    std::string name;  // one plain file name, as the file was called where it came from
    std::vector<std::uint8_t> contents;
    friend bool operator==(const DroppedFile&, const DroppedFile&) = default;
};

// The pasteboard types of a dropped file's name and bytes.
inline constexpr std::string_view droppedFileName = "vexo.dropped-file.name";
inline constexpr std::string_view droppedFileContents = "vexo.dropped-file.contents";

// The types of the file added to `item` (an item may carry the same file in other types too).
void addDroppedFile(PasteboardItem& item, const DroppedFile& file);
// The dropped file an item carries, or nothing.
std::optional<DroppedFile> droppedFile(const PasteboardItem& item);

// Takes drops that carry files: `action` gets the files, in drop order, and says whether it took
// them. Items without a file are left out; a drop of none is refused without calling `action`.
View onFileDrop(View view, std::function<bool(const std::vector<DroppedFile>&)> action);

}  // namespace vexo::ui
