#pragma once

// What can be done with a picture file, as plain functions of its path: show it in the file
// manager, preview it (Quick Look), copy the picture, copy its path. No action reports a failure:
// a file that is missing or no picture leaves things as they were. Main thread, on the loop bound
// by MainThread.

#include "Kit/Export.h"

#include <cstddef>
#include <string>

namespace vexo {

class VEXO_EXPORT ImageActions {
public:
    ImageActions() = delete;

    // Shows the file selected in the file manager (else opens its folder).
    static void showInFinder(const std::string& path);
    // Previews the file (QuickLook::show).
    static void quickLook(const std::string& path);
    // When the file reads as a picture: the general pasteboard holds two items, the picture as PNG
    // then the file's URL, so a receiver takes the pixels or the file. Otherwise the pasteboard
    // keeps what it held. The file is read, measured and decoded on the pool (PictureCopy), and the pasteboard
    // written on the main thread once it is done, unless something was copied meanwhile: the
    // later copy wins.
    static void copyImage(const std::string& path);
    // How many copies of a picture are being read.
    static std::size_t copiesUnderWayForTesting();
    // The general pasteboard holds the path as plain text.
    static void copyPath(const std::string& path);
};

}  // namespace vexo
