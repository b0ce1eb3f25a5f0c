// Finding a thread's transcript: Claude Code's by folder key or anywhere, Codex's through its link.

#include "Transcripts/Locate.h"

#include "Transcripts/CodexLink.h"

#include "Base/FileIO.h"
#include "Base/TranscriptFolder.h"

#include <system_error>

namespace vexo::transcripts {

namespace fs = std::filesystem;

namespace {

// Finds the transcript file that belongs to a thread id and reports which agent wrote it. Claude
// files are looked up by a key made from the working folder and then, if allowed, in each project
// folder; Codex files are found by walking the session folders for a name ending in the id. File
// system errors are taken as "not found" through error codes instead of exceptions.
bool isRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The first file below `root` (hidden ones included) whose name ends in `suffix`, in walk order.
std::optional<fs::path> firstFileEndingIn(const fs::path& root, const std::string& suffix) {
    std::error_code error;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    if (error) return std::nullopt;
    for (fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error) return std::nullopt;
        const fs::path& path = walk->path();
        if (path.filename().string().ends_with(suffix) && walk->is_regular_file(error)) return path;
    }
    return std::nullopt;
}

}  // namespace

fs::path Locate::claudeHome() { return base::claudeHome(); }

fs::path Locate::codexHome() { return base::codexHome(); }

std::string Locate::dir(std::string_view folder) { return base::transcriptFolderKey(folder); }

std::optional<fs::path> Locate::claude(std::string_view id, const std::optional<std::string>& folder, bool everywhere) {
    // The id becomes part of a file name, so it is checked before a path is built from it.
    if (!base::isPlainThreadID(id)) return std::nullopt;
    fs::path projects = claudeHome() / "projects";
    std::string name = std::string(id) + ".jsonl";
    if (folder) {
        fs::path exact = projects / dir(*folder) / name;
        if (isRegularFile(exact)) return exact;
        std::error_code error;
        // The key depends on how the folder is spelled, so a folder reached through a symbolic
        // link gets a second try under its resolved path. A folder that no longer exists fails
        // here and skips that try.
        fs::path resolved = fs::canonical(*folder, error);
        if (!error) {
            fs::path linked = projects / dir(resolved.string()) / name;
            if (isRegularFile(linked)) return linked;
        }
    }
    if (!everywhere) return std::nullopt;
    std::error_code error;
    fs::directory_iterator listing(projects, error);
    if (error) return std::nullopt;
    for (fs::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) return std::nullopt;
        // Only direct children of the projects folder are tried; an entry that is not a folder
        // simply fails the file test.
        fs::path candidate = listing->path() / name;
        if (isRegularFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> Locate::codex(std::string_view id) {
    if (!base::isPlainThreadID(id)) return std::nullopt;
    std::string codexID(id);
    // No readable link: the thread id is the Codex id.
    if (std::optional<CodexLink> link = CodexLinks::read(base::codexLinkFolder(), id)) {
        // A link without a thread ends the search; the thread id is not tried in its place.
        if (!link->thread) return std::nullopt;  // the Codex thread is not known yet
        codexID = *link->thread;
    }
    // The leading dash makes the id match from its start: for "12", "x-12.jsonl" fits and
    // "x-312.jsonl" does not.
    std::string suffix = "-" + codexID + ".jsonl";
    for (const char* folder : {"sessions", "archived_sessions"})
        if (std::optional<fs::path> found = firstFileEndingIn(codexHome() / folder, suffix)) return found;
    return std::nullopt;
}

std::optional<Located> Locate::log(std::string_view id, const std::optional<std::string>& agent,
                                   const std::optional<std::string>& folder, bool everywhere) {
    // Without an agent both kinds are tried, Claude first. Codex files are searched only when
    // everywhere is set, so agent "codex" without it finds nothing.
    bool claudeFirst = !agent || *agent != "codex";
    bool codexToo = everywhere && (!agent || *agent != "claude");
    if (claudeFirst)
        if (std::optional<fs::path> file = claude(id, folder, everywhere)) return Located{*file, "claude"};
    if (codexToo)
        if (std::optional<fs::path> file = codex(id)) return Located{*file, "codex"};
    return std::nullopt;
}

}  // namespace vexo::transcripts
