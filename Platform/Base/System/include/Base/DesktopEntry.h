#pragma once

// What a desktop entry (a ".desktop" file, how this system lists its applications) says of its
// application: its name, the program line and the class its windows carry. One reader for the
// window mirrors that launch applications and the file chooser that names them. Any thread; it
// reads the file, so keep it off the main thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vexo::base {

struct DesktopEntry {
    std::string name;                // "Name" of the [Desktop Entry] group; empty when it has none
    std::vector<std::string> argv;   // "Exec" split into words, its field codes dropped
    std::string windowClass;         // "StartupWMClass"; empty when it has none
};

// The entry of the file's [Desktop Entry] group, read from its first MiB; nothing when the file
// cannot be read.
std::optional<DesktopEntry> readDesktopEntry(const std::filesystem::path& file);

// The words of an "Exec" value: quoted words kept whole, field codes ("%f", "%U") dropped and "%%"
// made "%".
std::vector<std::string> desktopExecWords(const std::string& exec);

}  // namespace vexo::base
