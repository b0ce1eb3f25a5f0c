// Walking a library folder and reading its Markdown files.

#include "PromptScan.h"

#include "PromptRules.h"

#include "Base/FolderBounds.h"
#include "Base/TextCase.h"
#include "Base/UniqueFd.h"
#include "Base/Utf8Repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

namespace cuebook {

namespace {

namespace fs = std::filesystem;

// Walks one library folder depth first and turns the Markdown files it accepts into prompts.
// scan() makes the root folder, hands it to a Walk and sorts what the walk collected. folder() and
// item() call each other to descend, and item() passes Markdown files to file(), which settles
// their kind and reads them. The section, the list of folder names from the root down, travels
// along as a parameter, so the walk's shared state is just the bounds and the growing result.
constexpr std::array<std::string_view, 5> skippedFolders{"node_modules", "site", "src", "tests", "bin"};
// Compared with the lower-cased name and just at the library's root: "README.md" there is passed
// over, while "writing/README.md" becomes a prompt.
constexpr std::array<std::string_view, 4> skippedTopFiles{"readme.md", "agents.md", "claude.md", "license.md"};

// The whole file as valid UTF-8. Opened without blocking and read only when it is a regular file,
// so a link to a FIFO or a device can neither stall nor run the scan forever.
std::optional<std::string> readText(const fs::path& file) {
    vexo::base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::nullopt;
    struct stat info {};
    // Asking the open descriptor rather than the path judges the very file that is read, even when
    // the name is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string text;
    // The size is a hint for the allocation; the loop reads to the end whatever the file has
    // become since.
    text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    // The repair serves as the test: text it would change is not valid UTF-8. Such a file is left
    // out, since a later save of the repaired text would replace its original bytes.
    if (vexo::base::repairUtf8(text) != text) return std::nullopt;
    return text;
}

class Walk {
public:
    explicit Walk(const PromptLibrary& library) : library_(library), bounds_(library.folder()) {}

    // Moves the result out, so it is called once, when the walk is over.
    std::vector<Prompt> take() { return std::move(found_); }

    // Entries in name order, so equal titles keep one order from scan to scan.
    void folder(const fs::path& folder, const std::vector<std::string>& section) {
        std::error_code error;
        fs::directory_iterator entries(folder, error);
        if (error) return;
        std::vector<fs::directory_entry> items;
        for (const fs::directory_entry& entry : entries) items.push_back(entry);
        std::sort(items.begin(), items.end(),
                  [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
        for (const fs::directory_entry& entry : items) item(entry, section);
    }

private:
    void item(const fs::directory_entry& entry, const std::vector<std::string>& section) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".")) return;
        std::error_code error;
        // is_directory follows links, so a link to a folder comes in here and is turned away below
        // instead of being taken for a file.
        if (entry.is_directory(error)) {
            // Folders behind links are not entered: a link back up would never end.
            if (entry.is_symlink(error)) return;
            // Compared with case and at any depth: "docs/src" is skipped like "src", but "Src" is
            // entered.
            if (std::find(skippedFolders.begin(), skippedFolders.end(), name) != skippedFolders.end()) return;
            std::vector<std::string> inner = section;
            inner.push_back(name);
            folder(entry.path(), inner);
            return;
        }
        if (vexo::base::lowercased(entry.path().extension().string()) != ".md") return;
        file(entry.path(), name, section);
    }

    void file(const fs::path& path, const std::string& name, std::vector<std::string> section) {
        if (section.empty()) {
            const std::string lower = vexo::base::lowercased(name);
            if (std::find(skippedTopFiles.begin(), skippedTopFiles.end(), lower) != skippedTopFiles.end()) return;
        }
        std::string relative;
        for (const std::string& folder : section) relative += folder + "/";
        relative += name;
        Prompt::Kind kind = Prompt::Kind::prompt;
        if (relative == globalFile) {
            kind = Prompt::Kind::global;
        } else if (section.size() > 1 && section.front() == "skills") {
            // Below a skill's folder one file counts: "skills/review/SKILL.md" has a section of
            // two names and is taken, "skills/review/notes.md" and "skills/review/more/SKILL.md"
            // are dropped. A file directly in "skills" has a section of one name and stays a plain
            // prompt.
            if (section.size() != 2 || name != "SKILL.md") return;
            kind = Prompt::Kind::skill;
            // Skills share one section; the path built above still names the skill's own folder.
            section = {"skills"};
        }
        // A link whose target leaves the library is no prompt of it.
        if (!bounds_.inside(path)) return;
        std::optional<std::string> text = readText(path);
        if (!text) return;
        // The title is read here because the text is moved away in the next statement.
        std::string title = kind == Prompt::Kind::global ? "Global Instructions" : titleOf(*text, path);
        found_.push_back(
            Prompt::make(library_.id, std::move(relative), std::move(title), std::move(*text), std::move(section), kind));
    }

    const PromptLibrary& library_;
    vexo::base::FolderBounds bounds_;
    std::vector<Prompt> found_;
};

}  // namespace

std::vector<Prompt> scan(const PromptLibrary& library) {
    const fs::path root = library.folder();
    // When the folder cannot be made, the walk fails to open it and the scan comes back empty.
    std::error_code ignored;
    fs::create_directories(root, ignored);
    Walk walk(library);
    walk.folder(root, {});
    std::vector<Prompt> prompts = walk.take();
    sortPrompts(prompts);
    return prompts;
}

}  // namespace cuebook
