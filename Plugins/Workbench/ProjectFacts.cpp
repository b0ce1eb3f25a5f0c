// Reading a folder's git facts and documents, and the text rules of document titles.

#include "ProjectFacts.h"

#include "Base/Collation.h"
#include "Base/Graphemes.h"
#include "Base/TextCase.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

namespace vexo::workbench {

namespace {

// Gathers git's printed output into a `ProjectFacts` value and converts that value to and from
// JSON. `read` goes in stages: status, main branch, list of documents, titles; a stage that fails
// ends the run with what was found so far. `applyStatus` parses the status text, `orderDocs` sorts
// the paths before they are cut to the limit, and each title comes from `heading` or, failing
// that, `prettyName`. The splitting helpers return views into their argument, so the git output
// must outlive the pieces.
std::vector<std::string_view> nonEmptyLines(std::string_view text, char separator = '\n') {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find(separator);
        std::string_view line = text.substr(0, end);
        if (!line.empty()) lines.push_back(line);
        // The last piece has no separator after it; without this exit, `end + 1` would wrap to 0
        // and the loop would never finish.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view fileName(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The file name without what follows its last ".".
std::string_view stem(std::string_view path) {
    std::string_view name = fileName(path);
    // Only the last dot counts: "notes.v2.md" gives "notes.v2", and a name without a dot is
    // returned whole.
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace

std::optional<std::string> ProjectFacts::Doc::folder() const {
    // Empty components are dropped, so doubled slashes do no harm: "docs/guide/setup.md" gives
    // "docs/guide", while "setup.md" has one piece and gives nothing.
    std::vector<std::string_view> pieces = nonEmptyLines(path, '/');
    if (pieces.size() < 2) return std::nullopt;
    std::string joined;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (i) joined += '/';
        joined += pieces[i];
    }
    return joined;
}

bool ProjectFacts::isIndex(std::string_view path) {
    // The whole stem has to match: "docs/README.md" is an index, "docs/readme.en.md" is not.
    std::string name = base::lowercased(stem(path));
    return name == "readme" || name == "index";
}

// Splits the text into trimmed lines first, blank ones included, then skips front matter and takes
// the first line that starts with "#" and has text after it.
std::optional<std::string> ProjectFacts::heading(std::string_view markdown) {
    std::vector<std::string_view> lines;
    for (std::string_view rest = markdown;;) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // Drops the "\r" of a "\r\n" pair; a final line without "\n" is left as it is here.
        if (!line.empty() && line.back() == '\r' && end != std::string_view::npos) line.remove_suffix(1);
        lines.push_back(base::trimHorizontalSpace(line));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    std::size_t start = 0;
    // Only a "---" on the very first line opens front matter; further down it is an ordinary line.
    if (!lines.empty() && lines[0] == "---") {
        // The front matter runs to the next "---"; without one, nothing follows it.
        start = lines.size();
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (lines[i] == "---") {
                start = i + 1;
                break;
            }
    }
    for (std::size_t i = start; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.empty() || line.front() != '#') continue;
        // A line of nothing but "#" makes the search return npos; the clamp then removes the whole
        // line and the loop goes on to the next one. "## Setup" leaves "Setup".
        line.remove_prefix(std::min(line.find_first_not_of('#'), line.size()));
        line = base::trimHorizontalSpace(line);
        if (!line.empty()) return std::string(line);
    }
    return std::nullopt;
}

// For example, "docs/getting-started.md" becomes "Getting started".
std::string ProjectFacts::prettyName(std::string_view path) {
    std::string name(stem(path));
    std::replace(name.begin(), name.end(), '-', ' ');
    std::replace(name.begin(), name.end(), '_', ' ');
    // `first` is a view into `name`, so `name` must not change before the result is joined. A
    // whole grapheme is taken, so a letter with combining marks is not split, and its own byte
    // length is skipped even if the upper-case form is longer.
    std::string_view first = base::graphemePrefix(name, 1);
    return base::uppercased(first) + name.substr(first.size());
}

namespace {

// The count after the first "<word> " that a run of digits follows; 0 when there is none.
std::int64_t countAfter(std::string_view text, std::string_view word) {
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        std::size_t digits = at + word.size();
        std::size_t end = digits;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        // The word without digits after it is not the count; the search resumes one character
        // further on.
        if (end == digits) continue;
        std::int64_t value = 0;
        auto [ptr, error] = std::from_chars(text.data() + digits, text.data() + end, value);
        // A number too large for 64 bits counts as 0.
        return error == std::errc() ? value : 0;
    }
    return 0;
}

}  // namespace

void applyStatus(ProjectFacts& facts, std::string_view status) {
    std::vector<std::string_view> lines = nonEmptyLines(status);
    facts.changed = lines.empty() ? 0 : static_cast<std::int64_t>(lines.size()) - 1;
    // Without a header only `changed` is updated; the branch and both distances keep their earlier
    // values.
    if (lines.empty() || !lines[0].starts_with("## ")) return;
    std::string_view rest = lines[0].substr(3);
    // The upstream follows "...", which cannot occur in a git branch name. With no upstream the
    // search gives npos and the whole rest is taken.
    std::string branch(rest.substr(0, rest.find("...")));
    constexpr std::string_view unborn = "No commits yet on ";
    // In a repository without commits the header reads "No commits yet on main"; removing the
    // phrase leaves "main".
    for (std::size_t at; (at = branch.find(unborn)) != std::string::npos;) branch.erase(at, unborn.size());
    facts.branch = std::move(branch);
    facts.ahead = countAfter(rest, "ahead ");
    facts.behind = countAfter(rest, "behind ");
}

void orderDocs(std::vector<std::string>& paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        // Index documents come first across the whole list, not per folder: "docs/sub/index.md"
        // goes before "docs/a.md".
        bool indexA = ProjectFacts::isIndex(a), indexB = ProjectFacts::isIndex(b);
        if (indexA != indexB) return indexA;
        return base::compareStandard(a, b) < 0;
    });
}

ProjectFacts ProjectFacts::read(const std::string& folder, bool docs, const GitCommand& git) {
    ProjectFacts facts;
    std::error_code error;
    // The link itself is examined, not its target, and a plain file counts too, since worktrees
    // and submodules have a ".git" file instead of a folder. An error reads as no entry.
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder + "/.git", error))) return facts;
    std::optional<std::string> status = git.output({"status", "--porcelain=v1", "-b"}, folder);
    if (!status) return facts;
    facts.isRepository = true;
    applyStatus(facts, *status);

    // A local "main" wins over "master"; the loop stops at the first that exists.
    for (const char* name : {"main", "master"})
        if (git.output({"rev-parse", "--verify", "--quiet", std::string("refs/heads/") + name}, folder)) {
            facts.mainBranch = name;
            break;
        }
    // With neither local branch, the remote's default is used under its short name, such as
    // "origin/develop". Git ends its output with a newline, which has to go before the name can
    // become part of a ref.
    if (!facts.mainBranch)
        if (auto remote = git.output({"symbolic-ref", "--short", "refs/remotes/origin/HEAD"}, folder)) {
            std::string_view trimmed = *remote;
            while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) trimmed.remove_prefix(1);
            while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.remove_suffix(1);
            facts.mainBranch = std::string(trimmed);
        }
    if (!facts.mainBranch || !docs) return facts;

    // NUL-separated, so that names outside ASCII come as they are, not quoted.
    std::optional<std::string> listing = git.output({"ls-tree", "-r", "-z", "--name-only", mainRef(*facts.mainBranch), "--", "docs"}, folder);
    if (!listing) return facts;
    std::vector<std::string> paths;
    // The pieces point into `listing`; `emplace_back` makes the copies that are kept.
    for (std::string_view path : nonEmptyLines(*listing, '\0')) {
        std::string_view name = fileName(path);
        std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos) continue;
        std::string extension = base::lowercased(name.substr(dot + 1));
        if (extension == "md" || extension == "markdown" || extension == "mdx") paths.emplace_back(path);
    }
    // Sorting has to come before the cut, so that index documents are among those kept when there
    // are more than `docLimit`.
    orderDocs(paths);
    if (paths.size() > docLimit) paths.resize(docLimit);
    for (std::string& path : paths) {
        // One git run per document, which `docLimit` bounds. A text that cannot be read still
        // yields an entry, titled after its file name.
        std::optional<std::string> text = git.output({"show", "--no-textconv", mainRef(*facts.mainBranch) + ":" + path}, folder);
        std::optional<std::string> title = text ? heading(*text) : std::nullopt;
        facts.docs.push_back({path, title ? *title : prettyName(path)});
    }
    return facts;
}

// "main" gives "refs/heads/main" and "origin/develop" gives "refs/remotes/origin/develop". A
// remote default of "origin/main" is not equal to "main", so it correctly stays a remote ref.
std::string ProjectFacts::mainRef(std::string_view mainBranch) {
    bool local = mainBranch == "main" || mainBranch == "master";
    return (local ? "refs/heads/" : "refs/remotes/") + std::string(mainBranch);
}

base::Json toJSON(const ProjectFacts::Doc& doc) {
    return JSONObjectWriter().field("path", doc.path).field("title", doc.title).finish();
}

void fromJSON(const base::Json& json, ProjectFacts::Doc& out) {
    out.path = decodeField<std::string>(json, "path");
    out.title = decodeField<std::string>(json, "title");
}

// The field names are shared with `fromJSON` below; a name changed in one must change in the
// other.
base::Json toJSON(const ProjectFacts& facts) {
    return JSONObjectWriter()
        .field("isRepository", facts.isRepository)
        .optionalField("branch", facts.branch)
        .field("changed", facts.changed)
        .field("ahead", facts.ahead)
        .field("behind", facts.behind)
        .optionalField("mainBranch", facts.mainBranch)
        .field("docs", facts.docs)
        .finish();
}

void fromJSON(const base::Json& json, ProjectFacts& out) {
    // Decodes into a local value and moves it over at the end, so an exception on the way leaves
    // `out` untouched.
    ProjectFacts facts;
    facts.isRepository = decodeField<bool>(json, "isRepository");
    facts.branch = decodeOptionalField<std::string>(json, "branch");
    facts.changed = decodeField<std::int64_t>(json, "changed");
    facts.ahead = decodeField<std::int64_t>(json, "ahead");
    facts.behind = decodeField<std::int64_t>(json, "behind");
    facts.mainBranch = decodeOptionalField<std::string>(json, "mainBranch");
    facts.docs = decodeField<std::vector<ProjectFacts::Doc>>(json, "docs");
    out = std::move(facts);
}

}  // namespace vexo::workbench
