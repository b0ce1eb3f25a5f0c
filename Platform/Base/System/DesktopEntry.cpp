// Reading a desktop entry's name, program line and window class.

#include "Base/DesktopEntry.h"

#include "Base/FileParts.h"

#include <sstream>

namespace vexo::base {

// Turns a desktop entry's text into an argument list, a window class and a name. readDesktopEntry
// takes a bounded head of the file, uses only the lines under the [Desktop Entry] header, and
// hands the Exec value to desktopExecWords, which splits it into words first and treats percent
// signs afterwards. An unreadable file gives nothing, while a readable one without that header
// gives an entry left at its defaults.
std::vector<std::string> desktopExecWords(const std::string& exec) {
    std::vector<std::string> words;
    std::string word;
    // any records that a quote was seen, so that "" still yields an empty word.
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted && c == '\\' && i + 1 < exec.size()) {
            word += exec[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any || !word.empty()) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    if (any || !word.empty()) words.push_back(word);
    std::vector<std::string> kept;
    for (std::string& w : words) {
        // A word that is only a code, such as %U, is dropped whole; %% stays and becomes a single
        // percent sign below.
        if (w.size() == 2 && w[0] == '%' && w[1] != '%') continue;
        std::string plain;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (w[i] == '%' && i + 1 < w.size() && w[i + 1] == '%') ++i;
            plain += w[i];
        }
        kept.push_back(plain);
    }
    return kept;
}

std::optional<DesktopEntry> readDesktopEntry(const std::filesystem::path& file) {
    std::optional<std::string> text = readFileHead(file, 1 << 20);
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    DesktopEntry entry;
    bool inEntry = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("[")) {
            // Another header, such as [Desktop Action new], ends the section, so its Name or Exec
            // cannot replace the main one.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        if (key == "Exec") entry.argv = desktopExecWords(value);
        else if (key == "StartupWMClass") entry.windowClass = value;
        else if (key == "Name") entry.name = value;
    }
    return entry;
}

}  // namespace vexo::base
