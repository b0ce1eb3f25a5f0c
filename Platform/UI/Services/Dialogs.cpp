// The pending modal dialogs, their answers, and the checks a panel's choice passes.

#include "UI/Services/Dialogs.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace vexo::ui {

namespace fs = std::filesystem;

namespace {

// Keeps pending alerts, open panels and save panels in one map keyed by a rising id, each entry
// holding its request and the callback for its kind. An answer comes back under that id and is
// checked against the request; one that does not fit is refused and the entry stays pending. A
// fitting answer takes the entry out before calling back, so a callback runs at most once and
// finds its own dialog already gone. Changes to the entries or to a field's text raise the
// revision, which the methods that report pending state read first.
std::string lowered(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// An empty list allows every file. The extension comes with its dot, so a size under 2 means none
// ("notes") or a bare dot ("notes."). "Photo.PNG" is compared as "png", so the types are expected
// without a dot; "a.tar.gz" counts as "gz".
bool hasAllowedType(const fs::path& path, const std::vector<std::string>& types) {
    if (types.empty()) return true;
    std::string extension = path.extension().string();
    if (extension.size() < 2) return false;
    extension = lowered(extension.substr(1));
    return std::ranges::any_of(types, [&](const std::string& type) { return lowered(type) == extension; });
}

// An absolute path without "." or ".." steps, as given otherwise (links are not resolved: the
// person chose the name they saw).
std::optional<fs::path> plainAbsolute(const fs::path& path) {
    if (!path.is_absolute()) return std::nullopt;
    fs::path normal = path.lexically_normal();
    for (const fs::path& part : normal)
        if (part == "..") return std::nullopt;
    // Normalising keeps a trailing slash: "/tmp/a/../b/" becomes "/tmp/b/", whose filename() is
    // empty. The slash is cut so that the name checks see "b"; the root "/" stays whole.
    std::string text = normal.string();
    if (text.size() > 1 && text.back() == '/') normal = fs::path(text.substr(0, text.size() - 1));
    return normal;
}

}  // namespace

// The button check in answer() uses this list too, so an alert given no buttons accepts index 0
// and nothing else.
std::vector<std::string> alertButtons(const Alert& alert) {
    return alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
}

// All or nothing: one path that fails refuses the whole choice. Accepted paths keep the order they
// were given in.
std::optional<std::vector<fs::path>> acceptedChoice(const OpenPanel& panel, const std::vector<fs::path>& paths) {
    if (paths.empty() || (paths.size() > 1 && !panel.allowsMultipleSelection)) return std::nullopt;
    std::vector<fs::path> accepted;
    for (const fs::path& given : paths) {
        std::optional<fs::path> path = plainAbsolute(given);
        if (!path) return std::nullopt;
        std::error_code error;
        // The status follows links, so a link to a directory is judged as a directory, while the
        // path handed back is still the link's.
        fs::file_status status = fs::status(*path, error);
        if (error || !fs::exists(status)) return std::nullopt;
        if (fs::is_directory(status)) {
            if (!panel.canChooseDirectories) return std::nullopt;
        } else if (!panel.canChooseFiles || !hasAllowedType(*path, panel.allowedTypes)) {
            return std::nullopt;
        }
        accepted.push_back(std::move(*path));
    }
    return accepted;
}

std::optional<fs::path> acceptedSave(const SavePanel& panel, const fs::path& given) {
    std::optional<fs::path> path = plainAbsolute(given);
    if (!path) return std::nullopt;
    fs::path name = path->filename();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::error_code error;
    if (!fs::is_directory(path->parent_path(), error)) return std::nullopt;
    // The type is appended, not swapped in: with "txt" allowed, "notes.md" becomes "notes.md.txt".
    // An empty list passes hasAllowedType, so front() has an element here.
    if (!hasAllowedType(*path, panel.allowedTypes)) *path += "." + panel.allowedTypes.front();
    // Tested after the extension is added, because the final name can be a directory even if the
    // given one was not. An existing file is accepted.
    if (fs::is_directory(*path, error)) return std::nullopt;
    return path;
}

Dialogs& Dialogs::shared() {
    static Dialogs dialogs;
    return dialogs;
}

Dialogs::Dialogs() = default;

Dialogs::~Dialogs() = default;

std::uint64_t Dialogs::add(Entry entry) {
    std::uint64_t id = ++nextID_;
    entries_.emplace(id, std::move(entry));
    revision_.set(revision_.peek() + 1);
    return id;
}

// Moves the entry out before erasing it, so the caller owns the callbacks once the map has let go.
// An unknown id yields nothing and leaves the revision alone.
std::optional<Dialogs::Entry> Dialogs::take(std::uint64_t id) {
    auto found = entries_.find(id);
    if (found == entries_.end()) return std::nullopt;
    Entry entry = std::move(found->second);
    entries_.erase(found);
    revision_.set(revision_.peek() + 1);
    return entry;
}

std::uint64_t Dialogs::alert(Alert alert, std::function<void(std::size_t)> done) {
    // The wrapper is never empty itself, so the test in answer() always passes for it and an empty
    // `done` has to be caught inside.
    return this->alert(std::move(alert), std::function<void(AlertAnswer)>([done = std::move(done)](AlertAnswer answer) {
        if (done) done(answer.button);
    }));
}

std::uint64_t Dialogs::alert(Alert alert, std::function<void(AlertAnswer)> done) {
    return add(Entry{std::move(alert), std::move(done), {}, {}});
}

std::string Dialogs::fieldText(std::uint64_t id, std::size_t field) const {
    // Read ahead of the lookup so that the early return for a missing alert or field has read it
    // too.
    revision_.get();
    auto found = entries_.find(id);
    const auto* alert = found == entries_.end() ? nullptr : std::get_if<Alert>(&found->second.request);
    if (!alert || field >= alert->textFields.size()) return {};
    return alert->textFields[field].text;
}

bool Dialogs::setFieldText(std::uint64_t id, std::size_t field, std::string text) {
    auto found = entries_.find(id);
    auto* alert = found == entries_.end() ? nullptr : std::get_if<Alert>(&found->second.request);
    if (!alert || field >= alert->textFields.size()) return false;
    // Unchanged text succeeds without raising the revision, so writing back a value just read
    // announces nothing.
    if (alert->textFields[field].text == text) return true;
    alert->textFields[field].text = std::move(text);
    revision_.set(revision_.peek() + 1);
    return true;
}

std::uint64_t Dialogs::open(OpenPanel panel, std::function<void(std::vector<fs::path>)> done) {
    return add(Entry{std::move(panel), {}, std::move(done), {}});
}

std::uint64_t Dialogs::save(SavePanel panel, std::function<void(std::optional<fs::path>)> done) {
    return add(Entry{std::move(panel), {}, {}, std::move(done)});
}

// Drops the dialog without running its callback, unlike cancel().
void Dialogs::withdraw(std::uint64_t id) { take(id); }

void Dialogs::withdrawAllForTesting() {
    entries_.clear();
    revision_.set(revision_.peek() + 1);
}

std::vector<Dialogs::Pending> Dialogs::pending() const {
    revision_.get();
    std::vector<Pending> list;
    for (const auto& [id, entry] : entries_) list.push_back({id, entry.request});
    return list;
}

std::optional<Dialogs::Pending> Dialogs::front() const {
    revision_.get();
    if (entries_.empty()) return std::nullopt;
    return Pending{entries_.begin()->first, entries_.begin()->second.request};
}

bool Dialogs::answer(std::uint64_t id, std::size_t button) {
    auto found = entries_.find(id);
    if (found == entries_.end()) return false;
    const auto* alert = std::get_if<Alert>(&found->second.request);
    if (!alert || button >= alertButtons(*alert).size()) return false;
    // `alert` points into the map entry and dangles after this, so the texts are read from the
    // taken entry.
    std::optional<Entry> entry = take(id);
    AlertAnswer answered{button, {}};
    for (const AlertTextField& field : std::get<Alert>(entry->request).textFields) answered.texts.push_back(field.text);
    if (entry->alertDone) entry->alertDone(std::move(answered));
    return true;
}

bool Dialogs::choose(std::uint64_t id, const std::vector<fs::path>& paths) {
    auto found = entries_.find(id);
    if (found == entries_.end()) return false;
    const auto* panel = std::get_if<OpenPanel>(&found->second.request);
    if (!panel) return false;
    // Checked while the entry is still in the map: `panel` points into it, and a refused choice
    // must leave the dialog open for another try.
    std::optional<std::vector<fs::path>> accepted = acceptedChoice(*panel, paths);
    if (!accepted) return false;
    std::optional<Entry> entry = take(id);
    if (entry->openDone) entry->openDone(std::move(*accepted));
    return true;
}

bool Dialogs::chooseSave(std::uint64_t id, const fs::path& path) {
    auto found = entries_.find(id);
    if (found == entries_.end()) return false;
    const auto* panel = std::get_if<SavePanel>(&found->second.request);
    if (!panel) return false;
    std::optional<fs::path> accepted = acceptedSave(*panel, path);
    if (!accepted) return false;
    std::optional<Entry> entry = take(id);
    if (entry->saveDone) entry->saveDone(std::move(*accepted));
    return true;
}

// Alerts refuse this and stay pending. An open panel reports an empty list, which choose() never
// delivers, so empty means cancelled.
bool Dialogs::cancel(std::uint64_t id) {
    auto found = entries_.find(id);
    if (found == entries_.end() || std::holds_alternative<Alert>(found->second.request)) return false;
    std::optional<Entry> entry = take(id);
    // open() and save() each fill only their own callback, so at most one of these two runs.
    if (entry->openDone) entry->openDone({});
    if (entry->saveDone) entry->saveDone(std::nullopt);
    return true;
}

}  // namespace vexo::ui
