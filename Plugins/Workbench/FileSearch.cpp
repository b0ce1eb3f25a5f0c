// The file search: which projects, their file lists, matching and the results.

#include "FileSearch.h"

#include "Kit/MainThread.h"
#include "Kit/Opening.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/Projects.h"
#include "Kit/URL.h"
#include "Kit/Workspace.h"

#include "Runtime/Background.h"
#include "Runtime/Cancellation.h"

#include "Base/TextCase.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace vexo::workbench {

// Finds project files whose path contains the characters of the typed text in order. The
// registered provider calls search, which runs runFileSearch: it chooses the projects, gets their
// file lists from git on a background thread and matches the paths. lists_ keeps the lists between
// searches and reading_ marks projects whose list is being read, so that overlapping searches
// don't start the same read twice. An outdated list still serves the current search while
// refreshFileList fetches its successor.
rt::Task<void> refreshFileList(std::weak_ptr<FileSearch> weak, std::string project, GitCommand git);
rt::Task<std::vector<SearchResult>> runFileSearch(std::shared_ptr<FileSearch> self, std::string text);

namespace {

rt::Clock::MonotonicTime searchClockNow() { return MainThread::loop().clock().monotonicNow(); }

// Counts the bytes that aren't UTF-8 continuation bytes (10xxxxxx), so "é", two bytes long, counts
// as one.
std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    for (char ch : text)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

FileSearch::FileSearch(std::shared_ptr<PluginScope> scope, GitCommand git) : scope_(std::move(scope)), git_(std::move(git)) {}

// Both texts must already be lowercased. Taking the earliest occurrence of each character is
// enough, since it leaves the longest rest for those that follow: "fs" in "src/filesearch" finds f
// at 4 and then s at 8. Spaces in the query are skipped, and an empty query matches.
bool FileSearch::matches(std::string_view loweredPath, std::string_view loweredQuery) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < loweredQuery.size();) {
        unsigned char lead = static_cast<unsigned char>(loweredQuery[i]);
        // The lead byte tells the length of the character, which is then searched for as a whole,
        // so that its bytes can't be found scattered over different characters.
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (lead == ' ') {
            ++i;
            continue;
        }
        if (at >= loweredPath.size()) return false;
        if (length == 1) {
            const void* found = std::memchr(loweredPath.data() + at, lead, loweredPath.size() - at);
            if (!found) return false;
            at = static_cast<std::size_t>(static_cast<const char*>(found) - loweredPath.data()) + 1;
        } else {
            std::size_t found = loweredPath.find(loweredQuery.substr(i, length), at);
            if (found == std::string_view::npos) return false;
            at = found + length;
        }
        i += length;
    }
    return true;
}

// For "src/ui/a.cpp" in project "app" this gives "src/ui", or "app/src/ui" when several projects
// are searched; a file at the top level gives "app".
std::string FileSearch::subtitle(std::string_view projectName, std::string_view relativePath, bool severalProjects) {
    std::size_t slash = relativePath.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? std::string_view() : relativePath.substr(0, slash);
    if (folder.empty()) return std::string(projectName);
    if (!severalProjects) return std::string(folder);
    return std::string(projectName) + "/" + std::string(folder);
}

std::string FileSearch::symbol(std::string_view relativePath) {
    // The folder is cut off first, so a dot in a folder name, as in "v1.2/README", isn't taken for
    // an extension.
    std::string_view name = relativePath.substr(relativePath.rfind('/') == std::string_view::npos ? 0 : relativePath.rfind('/') + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return "doc";
    std::string extension = base::lowercased(name.substr(dot + 1));
    struct Kind {
        std::initializer_list<std::string_view> extensions;
        const char* symbol;
    };
    static const Kind kinds[] = {
        {{"md", "markdown", "txt"}, "doc.text"},
        {{"html", "htm"}, "globe"},
        {{"png", "jpg", "jpeg", "gif", "webp", "svg", "heic"}, "photo"},
        {{"pdf"}, "doc.richtext"},
        {{"json", "yml", "yaml", "toml", "plist"}, "curlybraces"},
    };
    for (const Kind& kind : kinds)
        for (std::string_view candidate : kind.extensions)
            if (candidate == extension) return kind.symbol;
    return "doc";
}

// A 128-bit set of the bytes with their top bit dropped: 0xC3 becomes 67, bit 3 of the second
// word. Different bytes can share a bit, so a set can rule a path out but can't prove a match.
FileSearch::ByteSet FileSearch::byteSet(std::string_view text) {
    ByteSet set{};
    for (char ch : text) {
        auto value = static_cast<unsigned char>(ch) & 127u;
        set[value >> 6] |= std::uint64_t{1} << (value & 63u);
    }
    return set;
}

FileSearch::Listing FileSearch::list(const GitCommand& git, const std::string& project) {
    // With -z git ends paths with a zero byte and doesn't quote them, so unusual names arrive
    // unchanged. Untracked files are included, ignored ones are not.
    std::string output = git.read({"ls-files", "--cached", "--others", "--exclude-standard", "-z"}, project);
    Listing listing;
    // Git can list a path more than once during a merge conflict. The views point into output,
    // which must stay unchanged until the loop ends.
    std::unordered_set<std::string_view> seen;
    std::string_view rest = output;
    while (!rest.empty() && listing.files.size() < perProject) {
        std::size_t end = rest.find('\0');
        std::string_view path = rest.substr(0, end);
        if (!path.empty() && seen.insert(path).second) listing.files.emplace_back(path);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    listing.starts.reserve(listing.files.size() + 1);
    listing.bytes.reserve(listing.files.size());
    // The lowered paths lie end to end in one string: "A.c" and "b" give "a.cb" with starts 0, 3
    // and 4. The extra last start closes the final path. Offsets come from the lowered text
    // because lowercasing can change the byte length.
    for (const std::string& file : listing.files) {
        std::string low = base::lowercased(file);
        listing.starts.push_back(listing.lowered.size());
        listing.bytes.push_back(byteSet(low));
        listing.lowered += low;
    }
    listing.starts.push_back(listing.lowered.size());
    return listing;
}

void FileSearch::registerProvider() {
    // The closures hold the search weakly, so registering doesn't keep it alive; once it is gone,
    // a search gives no results.
    std::weak_ptr<FileSearch> weak = weak_from_this();
    scope_->searchProvider("files", "Files", 20, [weak](std::string text) -> rt::Task<std::vector<SearchResult>> {
        if (auto self = weak.lock()) return self->search(std::move(text));
        return runFileSearch(nullptr, {});
    });
    scope_->onProjectsChange([weak] {
        if (auto self = weak.lock()) self->projectsChanged();
    });
}

std::vector<std::string> FileSearch::searched() const {
    auto projects = scope_->projects();
    // A focused project narrows the search to itself; otherwise the shown projects count, without
    // the base ones.
    if (std::optional<std::string> focused = projects->focused()) return {*focused};
    std::vector<std::string> paths;
    for (const Project& project : projects->shown())
        if (!project.isBase) paths.push_back(project.path);
    return paths;
}

void FileSearch::projectsChanged() {
    std::set<std::string> known;
    for (const Project& project : scope_->projects()->all()) known.insert(project.path);
    std::erase_if(lists_, [&known](const auto& entry) { return !known.contains(entry.first); });
    // Clearing the read times makes the remaining lists outdated but keeps them usable, so the
    // next search answers from them while new ones are read.
    for (auto& [project, list] : lists_) list.read.reset();
}

void FileSearch::store(const std::string& project, Listing listing) {
    lists_[project] = List{std::make_shared<const Listing>(std::move(listing)), searchClockNow()};
    reading_.erase(project);
}

SearchResult FileSearch::result(const std::string& project, const std::string& file, bool severalProjects) const {
    std::string path = project + "/" + file;
    std::string name = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
    std::weak_ptr<PluginScope> scope = scope_;
    // The result may outlive the plug-in's scope, so it holds the scope weakly and does nothing
    // once that is gone.
    auto open = [scope, path] {
        auto live = scope.lock();
        if (!live) return;
        URL url = URL::fileURL(path);
        if (openInTabElseApplication(*live->workspace(), url, TabPlacement::focusedPane))
            live->pages()->show(std::string(PagesID::stage));
    };
    return SearchResult{path, name, subtitle(lastPathComponent(project), file, severalProjects), symbol(file), std::move(open)};
}

// Holds the search weakly during the read and drops the list if the search has gone by then. The
// arguments are taken by value because the coroutine outlives the call.
rt::Task<void> refreshFileList(std::weak_ptr<FileSearch> weak, std::string project, GitCommand git) {
    auto read = [git, project] { return FileSearch::list(git, project); };
    FileSearch::Listing listing = co_await rt::background(std::move(read));
    if (auto self = weak.lock()) self->store(project, std::move(listing));
}

rt::Task<std::vector<SearchResult>> runFileSearch(std::shared_ptr<FileSearch> self, std::string text) {
    std::vector<SearchResult> results;
    if (!self) co_return results;
    std::string query = base::lowercased(base::trimHorizontalSpace(text));
    // Inner spaces count here although matching drops them.
    if (codePointCount(query) < 2) co_return results;
    std::vector<std::string> projects = self->searched();
    auto now = searchClockNow();
    for (const std::string& project : projects) {
        auto found = self->lists_.find(project);
        // A list younger than the fresh limit is used as it is.
        if (found != self->lists_.end() && found->second.read && now - *found->second.read < FileSearch::fresh) continue;
        // Another search is already reading this project; this one goes on with the older list, or
        // without the project if there is none.
        if (self->reading_.contains(project)) continue;
        // Set before the wait below, during which another search can run.
        self->reading_.insert(project);
        if (found != self->lists_.end()) {
            // The older list serves this search; the new one is stored behind it.
            rt::spawn(MainThread::loop(), refreshFileList(self, project, self->git_));
            continue;
        }
        GitCommand git = self->git_;
        auto read = [git, project] { return FileSearch::list(git, project); };
        try {
            // Without any list there is nothing to search, so the first search of a project waits
            // for its read.
            FileSearch::Listing listing = co_await rt::background(std::move(read));
            self->store(project, std::move(listing));
        } catch (const rt::CancelledError&) {
            // Without this the project would stay marked, and later searches would skip reading
            // it.
            self->reading_.erase(project);
            throw;
        }
    }
    // The characters to find, spaces dropped; paths lacking any of their bytes are passed over at
    // once, and an ASCII query is matched byte by byte.
    std::string needle;
    for (char ch : query)
        if (ch != ' ') needle += ch;
    FileSearch::ByteSet wanted = FileSearch::byteSet(needle);
    bool ascii = std::all_of(needle.begin(), needle.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    // The needle can't be empty here: the trimmed query has at least two characters and doesn't
    // begin with a space.
    auto holds = [&](std::string_view path) {
        std::size_t next = 0;
        for (char ch : path)
            if (ch == needle[next] && ++next == needle.size()) return true;
        return false;
    };
    bool several = projects.size() > 1;
    for (const std::string& project : projects) {
        // Looked up again because the waits above give other code the chance to change lists_.
        // From here on nothing suspends, so the reference to the listing stays valid.
        auto found = self->lists_.find(project);
        if (found == self->lists_.end()) continue;
        const FileSearch::Listing& listing = *found->second.listing;
        for (std::size_t i = 0; i < listing.files.size(); ++i) {
            const FileSearch::ByteSet& has = listing.bytes[i];
            // A wanted bit that the path lacks means a missing character, so the path is skipped
            // without reading its text.
            if ((wanted[0] & ~has[0]) || (wanted[1] & ~has[1])) continue;
            std::string_view path = listing.loweredPath(i);
            if (!(ascii ? holds(path) : FileSearch::matches(path, query))) continue;
            results.push_back(self->result(project, listing.files[i], several));
            // Results keep the order of projects and files, so at the limit the later ones are cut
            // off.
            if (results.size() == FileSearch::limit) co_return results;
        }
    }
    co_return results;
}

rt::Task<std::vector<SearchResult>> FileSearch::search(std::string text) {
    // The shared pointer lives in the coroutine and keeps the search alive across its waits.
    return runFileSearch(shared_from_this(), std::move(text));
}

}  // namespace vexo::workbench
