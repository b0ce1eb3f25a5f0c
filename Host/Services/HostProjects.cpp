// Projects from the folder patterns of the application's settings.

#include "Host/HostProjects.h"

#include "Base/CaseFolding.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Runtime/Background.h"
#include "Runtime/Task.h"

#include <algorithm>
#include <utility>

namespace vexo::host {

namespace {

// Lists projects from the folder patterns in a setting and remembers choices about them in a saved
// JSON state. refresh() lists in the background and hands the result to listed(), which records
// new projects, renews the folder watch and tells observers; a change to the patterns or in a
// watched folder leads back to refresh(). Setters for remembered choices save first and then
// announce. shown_ and tints_ are keyed by the case-folded folder, so spellings that differ only
// in case share one entry.
std::string keyOf(const std::string& folder) { return base::foldCase(folder); }

// Strips \r too, so lines ending in \r\n work. For "  ~/a\r" first is 2 and the last kept index 4,
// giving length 3 and "~/a". Once first is found, the search from the end can't fail.
std::string trimmed(std::string_view text) {
    std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

}  // namespace

std::vector<std::string> patternsOf(const std::string& text) {
    std::vector<std::string> patterns;
    std::size_t start = 0;
    // Each line ends at a newline or at the end of the text, and blank ones are skipped. "a\n\nb"
    // gives "a" and "b": start goes 0, 2, 3 and then 5, past the size of 4, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (std::string pattern = trimmed(std::string_view(text).substr(start, end - start)); !pattern.empty())
            patterns.push_back(std::move(pattern));
        start = end + 1;
    }
    return patterns;
}

std::shared_ptr<HostProjects> HostProjects::make(rt::MainLoop& loop, Services services) {
    auto projects = std::make_shared<HostProjects>(Key{}, loop, std::move(services));
    // Kept out of the constructor because weak_from_this() is empty until a shared_ptr owns the
    // object.
    projects->begin();
    return projects;
}

HostProjects::HostProjects(Key, rt::MainLoop& loop, Services services) : loop_(loop), services_(std::move(services)) {}

HostProjects::~HostProjects() {
    if (settingsObservation_) settingsObservation_();
}

void HostProjects::begin() {
    // Comes before the first refresh(), or listed() would take every project for a new one and
    // overwrite the saved choices with defaults.
    readState();
    settingsObservation_ = services_.observeSettings([weak = weak_from_this()](const std::string& key) {
        auto self = weak.lock();
        if (!self) return;
        // New patterns need a new listing. The other key only alters what isShown() answers for
        // folders without an entry, so telling observers is enough.
        if (key == patternsKey) self->refresh();
        else if (key == showsNewKey) self->changed();
    });
    refresh();
}

// Reads what it can: absent or unparsable data leaves the defaults, and a member of the wrong type
// or an unknown tint name is skipped without losing the rest.
void HostProjects::readState() {
    std::optional<Data> data = services_.load();
    if (!data) return;
    base::Json state;
    try {
        state = base::parseJson(std::string(data->begin(), data->end()));
    } catch (const std::exception&) {
        return;
    }
    if (const base::Json* shown = state.find("shown"); shown && shown->asObject())
        for (const base::JsonMember& member : *shown->asObject())
            if (auto flag = member.value.asBool()) shown_[member.key] = *flag;
    if (const base::Json* tints = state.find("tints"); tints && tints->asObject())
        for (const base::JsonMember& member : *tints->asObject())
            if (const std::string* name = member.value.asString())
                if (auto tint = fromString<ProjectTint>(*name)) tints_[member.key] = *tint;
    if (const base::Json* focused = state.find("focused"); focused && focused->asString()) focused_ = *focused->asString();
    if (const base::Json* workspace = state.find("workspace"); workspace && workspace->asString())
        workspace_ = *workspace->asString();
}

// Writes the whole state each time. An unset focus or workspace is left out, which readState()
// takes as unset, and sorted keys give equal states equal text.
void HostProjects::writeState() {
    base::JsonObject shown;
    for (const auto& [key, flag] : shown_) shown.push_back({key, flag});
    base::JsonObject tints;
    for (const auto& [key, tint] : tints_) tints.push_back({key, std::string(toString(tint))});
    base::JsonObject state{{"shown", std::move(shown)}, {"tints", std::move(tints)}};
    if (focused_) state.push_back({"focused", *focused_});
    if (workspace_) state.push_back({"workspace", *workspace_});
    std::string text = *base::writeJson(base::Json(std::move(state)), {.keys = base::JsonKeyOrder::sorted});
    services_.save(Data(text.begin(), text.end()));
}

void HostProjects::refresh() {
    // Listings can overlap and finish out of order; listed() accepts only the one carrying the
    // latest number.
    const std::uint64_t generation = ++generation_;
    listing_ = true;
    auto run = [](std::weak_ptr<HostProjects> weak, std::vector<std::string> patterns,
                  std::uint64_t generation) -> rt::Task<void> {
        // Runs off the loop, so it works on its own copy of the patterns and touches no member.
        auto list = [patterns] { return Listed{ProjectPatterns::list(patterns), ProjectPatterns::home(patterns)}; };
        Listed listed = co_await rt::background(std::move(list));
        if (auto self = weak.lock()) self->listed(std::move(listed), generation);
    };
    // An unset setting is listed as no patterns at all, so projects found earlier disappear
    // instead of staying.
    rt::spawn(loop_, run(weak_from_this(), patterns().value_or(std::vector<std::string>{}), generation));
}

void HostProjects::listed(Listed listed, std::uint64_t generation) {
    if (generation != generation_) return;  // a newer listing is on its way
    listing_ = false;
    // exchange() returns the old value, so this is true for the first accepted listing only.
    const bool first = !std::exchange(listedOnce_, true);
    bool remembered = false;
    // try_emplace leaves existing choices alone. A project first met while showsNew() is false is
    // recorded as hidden and stays so when that setting is later turned on. Base folders get no
    // entry.
    for (const Project& project : listed.listing.projects)
        if (!project.isBase && shown_.try_emplace(keyOf(project.path), showsNew()).second) remembered = true;
    if (remembered) writeState();
    // The watch is rebuilt only when the scanned folders differ, so a refresh it caused usually
    // leaves it running. With nothing scanned there is no watch.
    if (listed.listing.scanned != watched_) {
        watched_ = listed.listing.scanned;
        watch_.reset();
        if (!watched_.empty())
            watch_.emplace(loop_, watched_, rt::FolderWatch::Options{.latency = std::chrono::seconds(1), .recursive = false},
                           [weak = weak_from_this()](const rt::FolderWatch::Changes&) {
                               if (auto self = weak.lock()) self->refresh();
                           });
    }
    // An unchanged result stays silent, except for the first one. A newly remembered entry counts
    // as a change even if the list is equal.
    if (listed.listing.projects == projects_ && listed.home == home_ && !remembered) {
        if (first) changed();  // observers learn that the projects are listed
        return;
    }
    projects_ = std::move(listed.listing.projects);
    home_ = std::move(listed.home);
    changed();
}

std::optional<std::vector<std::string>> HostProjects::patterns() {
    std::optional<SettingValue> value = services_.setting(std::string(patternsKey));
    if (!value || !value->asString()) return std::nullopt;
    return patternsOf(*value->asString());
}

// Only writes the setting; the observer from begin() then starts the refresh. {" a ", "", "b"} is
// stored as "a\nb", which patternsOf() splits into the same two patterns.
void HostProjects::setPatterns(const std::vector<std::string>& patterns) {
    std::string text;
    for (const std::string& pattern : patterns) {
        if (trimmed(pattern).empty()) continue;
        text += (text.empty() ? "" : "\n") + trimmed(pattern);
    }
    services_.setSetting(std::string(patternsKey), SettingValue(text));
}

// Searches the projects of the last accepted listing, so it finds none before the first. Base
// folders are left out of the candidates and can't be the answer.
std::optional<Project> HostProjects::project(const std::optional<std::string>& holding) {
    if (!holding) return std::nullopt;
    std::vector<std::string> paths;
    for (const Project& project : projects_)
        if (!project.isBase) paths.push_back(project.path);
    std::optional<std::string> path = ProjectPatterns::closest(*holding, ProjectPatterns::index(paths));
    if (!path) return std::nullopt;
    return Project{*path, false};
}

bool HostProjects::isShown(const std::string& folder) {
    auto found = shown_.find(keyOf(folder));
    // A folder without an entry follows the setting as it is now; one with an entry ignores it.
    return found == shown_.end() ? showsNew() : found->second;
}

void HostProjects::setShown(const std::string& folder, bool shown) {
    auto [found, inserted] = shown_.try_emplace(keyOf(folder), shown);
    // A fresh entry goes on to be saved even when it equals the default, because from then on the
    // folder no longer follows showsNew().
    if (!inserted && found->second == shown) return;
    found->second = shown;
    writeState();
    changed();
}

bool HostProjects::showsNew() {
    std::optional<SettingValue> value = services_.setting(std::string(showsNewKey));
    // New projects are shown unless the setting is an explicit false; an unset or non-boolean
    // value counts as true.
    return !value || !value->asBool() || *value->asBool();
}

// Observers hear of this through the settings observation in begin(), not from here.
void HostProjects::setShowsNew(bool showsNew) { services_.setSetting(std::string(showsNewKey), SettingValue(showsNew)); }

void HostProjects::focus(const std::optional<std::string>& folder) {
    // Compared as written, without the case folding used for shown_ and tints_.
    if (folder == focused_) return;
    focused_ = folder;
    writeState();
    changed();
}

void HostProjects::setWorkspace(const std::optional<std::string>& folder) {
    if (folder == workspace_) return;
    workspace_ = folder;
    writeState();
    changed();
}

ProjectTint HostProjects::tint(const std::string& folder) {
    auto found = tints_.find(keyOf(folder));
    // The initial tint is worked out on each call and not stored, so only tints set by setTint()
    // reach the saved state.
    return found == tints_.end() ? initialProjectTint(folder) : found->second;
}

void HostProjects::setTint(ProjectTint tint, const std::string& folder) {
    auto [found, inserted] = tints_.try_emplace(keyOf(folder), tint);
    // As in setShown(), a first explicit choice is saved even if it matches the initial tint.
    if (!inserted && found->second == tint) return;
    found->second = tint;
    writeState();
    changed();
}

}  // namespace vexo::host
