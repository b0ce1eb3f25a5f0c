#pragma once

// Turning what the user pastes or drops into a composer into picture files: existing picture
// files and a pasted path to one are kept as they are; raw picture data is saved as a PNG file in
// the pasted-pictures folder (a folder of the user's own, mode 0700, in the host's data folder),
// each file created new under a fresh name, so two pastes never collide and nothing is written
// anywhere else. A paste is told on the main thread from names and headers alone (`pictures`);
// saving decodes and writes, so it runs on the pool. No state but the folder the host names; any
// thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexo::ui {
class Pasteboard;
}

namespace vexo {

// What a pasteboard or a drop holds, as far as pictures go.
struct PasteboardContents {
    std::vector<URL> fileURLs;
    std::optional<std::string> text;
    std::optional<Data> png;
    std::optional<Data> tiff;
};

// What a paste or drop holds for a composer, told from names and headers alone: the picture files
// it names, else picture data for `save` to make a file of.
struct PastedPictures {
    std::vector<std::string> files;
    std::optional<Data> data;
};

class VEXO_EXPORT PastedImages {
public:
    // The picture extensions, lower-cased.
    static const std::set<std::string>& extensions();

    // The folder saved pictures go to; the host names one in its data folder. Until then:
    // <data home>/VEXO/Pasted.
    static void setFolder(std::filesystem::path folder);
    static std::filesystem::path folder();

    static bool isImage(const std::string& path);
    // The file URLs of a pasteboard's items, its plain text, its PNG and TIFF data. On the main
    // thread, like the pasteboard.
    static PasteboardContents contents(const ui::Pasteboard& pasteboard);
    // The picture files among the pasteboard's files (all or none), else a pasted path, else the
    // picture data when `holdsPicture`; neither when there is nothing usable. Reads no pixel: fit
    // for the main thread.
    static PastedPictures pictures(const PasteboardContents& pasteboard);
    // Whether `save` can take the data as far as its header tells: PNG data, or a picture of
    // another format within the pixel limit (a larger one is refused here, before a pixel is
    // decoded).
    static bool holdsPicture(const Data& data);
    // The one path a text names, when it names an existing picture file.
    static std::optional<std::string> path(const std::string& text);
    // PNG data as it is; other picture data as PNG; nothing when it is no picture.
    static std::optional<Data> png(const Data& data);
    // The data as a new PNG file in the folder; its path, or nothing. Blocking: off the main
    // thread.
    static std::optional<std::string> save(const Data& data);
};

}  // namespace vexo
