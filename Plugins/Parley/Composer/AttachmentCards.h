#pragma once

// The files attached to a message being written, as a row of small cards at the top of the
// composer's box (`AttachmentCards`): a thumbnail for a picture file, else a short text (".txt",
// "folder" or the name), each lying slightly tilted until the pointer straightens it, with the
// full path as its tooltip and a "×" button that asks for the file's removal. The composer owns
// the list; the row only reports which path to remove. Main thread.

#include "UI/Image.h"
#include "UI/State.h"
#include "UI/View.h"

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexo::parley {

struct AttachmentCards {
    std::vector<std::string> paths;
    std::function<void(const std::string&)> remove;

    // The resting turn of a card by its place in the row, repeating every five cards.
    static constexpr std::array<double, 5> tilts{-2, 1.5, -1, 2, -1.5};
    static double tilt(std::size_t index) { return tilts[index % tilts.size()]; }

    ui::View body() const;
};

struct AttachmentCard {
    std::string path;
    double tilt = 0;
    std::function<void()> remove;
    ui::State<bool> hover{false};
    ui::State<std::shared_ptr<const ui::NativeImage>> thumbnail{nullptr};

    // The lower-cased extensions that get a thumbnail.
    static const std::set<std::string>& imageExtensions();
    // The file's picture upright, at most 192 pixels on its longer side, as PNG; nothing for a
    // file that cannot be read or is no picture (or too large). Any thread.
    static std::shared_ptr<const ui::NativeImage> loadThumbnail(const std::string& path);
    // What the card shows without a thumbnail: the extension after a dot as written, "folder" for
    // an existing folder, else the last component.
    static std::string label(const std::string& path);

    ui::View body() const;
};

}  // namespace vexo::parley
