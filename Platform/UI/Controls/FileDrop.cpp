// Dropped files: their two pasteboard types, and the drop handler that reads them.

#include "UI/FileDrop.h"

namespace vexo::ui {

// Carries a file through a drop as two entries of one pasteboard item, its name and its bytes.
// addDroppedFile writes the pair, replacing earlier entries of those types, and droppedFile
// rebuilds the file from it. onFileDrop registers for the contents type and runs each dropped item
// through droppedFile before handing the files to the action.
void addDroppedFile(PasteboardItem& item, const DroppedFile& file) {
    item.insert_or_assign(std::string(droppedFileName), std::vector<std::uint8_t>(file.name.begin(), file.name.end()));
    item.insert_or_assign(std::string(droppedFileContents), file.contents);
}

std::optional<DroppedFile> droppedFile(const PasteboardItem& item) {
    auto name = item.find(droppedFileName);
    auto contents = item.find(droppedFileContents);
    // An item with just one of the two entries counts as no file.
    if (name == item.end() || contents == item.end()) return std::nullopt;
    return DroppedFile{std::string(name->second.begin(), name->second.end()), contents->second};
}

View onFileDrop(View view, std::function<bool(const std::vector<DroppedFile>&)> action) {
    return std::move(view).onDrop({std::string(droppedFileContents)},
                                  [action = std::move(action)](const std::vector<PasteboardItem>& items) {
                                      std::vector<DroppedFile> files;
                                      for (const PasteboardItem& item : items)
                                          if (auto file = droppedFile(item)) files.push_back(std::move(*file));
                                      return !files.empty() && action(files);
                                  });
}

}  // namespace vexo::ui
