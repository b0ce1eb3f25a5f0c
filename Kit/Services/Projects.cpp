// Projects, their names and tints, the projects service's derived operations, the null projects
// service and the scope's project members.

#include "Kit/Projects.h"

#include "Kit/Appearance.h"
#include "Kit/PluginScope.h"
#include "Kit/ProjectPatterns.h"

#include "EnumText.h"
#include "Hashing.h"
#include "Base/TextCase.h"

#include "Base/Fnv1a.h"

namespace vexo {

namespace {

// Maps project folders to names and tints and supplies the service behaviour that follows from a
// few primitive calls. The tint table here serves both directions, enum to text and text to enum,
// and JSON and the display name go through the same texts. A folder's first tint is computed from
// its last path component, so it needs no storage. ProjectsAccess builds its filtered list,
// session folder and focus test from the virtual calls, while NoProjects answers those calls with
// empty values and ignores writes. The scope's members forward to its host and tie observers to
// the scope's disposal.
constexpr std::pair<ProjectTint, std::string_view> tintTexts[] = {
    {ProjectTint::accent, "accent"}, {ProjectTint::red, "red"},   {ProjectTint::yellow, "yellow"},
    {ProjectTint::green, "green"},   {ProjectTint::cyan, "cyan"}, {ProjectTint::blue, "blue"},
    {ProjectTint::magenta, "magenta"},
};

}  // namespace

// Trailing slashes are dropped before the last slash is sought: "/a/b/" is trimmed to "/a/b" and
// gives "b". A path without a slash comes back whole, and an empty one stays empty.
std::string lastPathComponent(std::string_view path) {
    if (path.empty()) return "";
    std::size_t end = path.find_last_not_of('/');
    // Nothing but slashes means the root, which keeps a visible name instead of an empty one.
    if (end == std::string_view::npos) return "/";
    std::string_view trimmed = path.substr(0, end + 1);
    std::size_t slash = trimmed.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::string_view toString(ProjectTint tint) { return detail::rawText<ProjectTint>(tintTexts, tint); }

template <>
std::optional<ProjectTint> fromString<ProjectTint>(std::string_view text) {
    return detail::fromRawText<ProjectTint>(tintTexts, text);
}

std::string name(ProjectTint tint) { return base::capitalized(toString(tint)); }

// Only the last component is hashed, so "/x/app" and "/y/app/" get the same tint. Accent isn't in
// the table and so is never a first tint. Reordering the table changes the tint of folders that
// rely on this default.
ProjectTint initialProjectTint(std::string_view path) {
    static constexpr ProjectTint table[] = {ProjectTint::blue,  ProjectTint::magenta, ProjectTint::cyan,
                                            ProjectTint::green, ProjectTint::yellow,  ProjectTint::red};
    // The divisor has to equal the table's length: a larger one would read past the end, a smaller
    // one would leave tints unused.
    return table[base::fnv1a32Scalars(lastPathComponent(path)) % 6];
}

ui::Color color(ProjectTint tint, const Appearance& appearance) {
    const AppearancePalette& palette = appearance.palette;
    switch (tint) {
    case ProjectTint::accent: return appearance.colors.accent;
    case ProjectTint::red: return palette.red;
    case ProjectTint::yellow: return palette.yellow;
    case ProjectTint::green: return palette.green;
    case ProjectTint::cyan: return palette.cyan;
    case ProjectTint::blue: return palette.blue;
    case ProjectTint::magenta: return palette.magenta;
    }
    // Reached only when the value is none of the enumerators handled above.
    return appearance.colors.accent;
}

base::Json toJSON(ProjectTint tint) { return rawTextToJSON(tint); }

void fromJSON(const base::Json& json, ProjectTint& out) { rawTextFromJSON(json, out); }

ProjectsAccess::~ProjectsAccess() = default;

bool ProjectsAccess::isListed() { return true; }

// Works on the copy all() returns and asks isShown() for each path, so the remaining projects keep
// their order.
std::vector<Project> ProjectsAccess::shown() {
    std::vector<Project> projects = all();
    std::erase_if(projects, [this](const Project& project) { return !isShown(project.path); });
    return projects;
}

// Preference order is focused, workspace, home. All three are asked before the first is tested,
// and one that is null or isn't a folder is passed over.
std::optional<std::string> ProjectsAccess::newSessionFolder() {
    for (const std::optional<std::string>& folder : {focused(), workspace(), home()})
        if (folder && ProjectPatterns::isFolder(URL::fileURL(*folder))) return folder;
    return std::nullopt;
}

// Without a focused folder everything is in focus, a null path included.
bool ProjectsAccess::inFocus(const std::optional<std::string>& path) {
    std::optional<std::string> folder = focused();
    return !folder || ProjectPatterns::holds(*folder, path);
}

ui::Color ProjectsAccess::tintColor(const std::string& folder, const Appearance& appearance) {
    return color(tint(folder), appearance);
}

std::shared_ptr<NoProjects> NoProjects::shared() {
    static const std::shared_ptr<NoProjects> instance = std::make_shared<NoProjects>();
    return instance;
}

NoProjects::~NoProjects() = default;

std::optional<std::vector<std::string>> NoProjects::patterns() { return std::nullopt; }

void NoProjects::setPatterns(const std::vector<std::string>&) {}

std::vector<Project> NoProjects::all() { return {}; }

std::optional<Project> NoProjects::project(const std::optional<std::string>&) { return std::nullopt; }

bool NoProjects::isShown(const std::string&) { return true; }

void NoProjects::setShown(const std::string&, bool) {}

bool NoProjects::showsNew() { return true; }

void NoProjects::setShowsNew(bool) {}

std::optional<std::string> NoProjects::focused() { return std::nullopt; }

void NoProjects::focus(const std::optional<std::string>&) {}

std::optional<std::string> NoProjects::workspace() { return std::nullopt; }

void NoProjects::setWorkspace(const std::optional<std::string>&) {}

std::optional<std::string> NoProjects::home() { return std::nullopt; }

// Gives the same path-derived tint on each call, since setTint() here stores nothing.
ProjectTint NoProjects::tint(const std::string& folder) { return initialProjectTint(folder); }

void NoProjects::setTint(ProjectTint, const std::string&) {}

// Returns a callable that does nothing, so onProjectsChange() can hand it to onDispose() like a
// real one.
Off NoProjects::observe(std::function<void()>) {
    return [] {};
}

std::shared_ptr<ProjectsAccess> PluginScope::projects() { return host_->projects(); }

void PluginScope::onProjectsChange(std::function<void()> handler) {
    onDispose(host_->projects()->observe(std::move(handler)));
}

}  // namespace vexo

std::size_t std::hash<vexo::Project>::operator()(const vexo::Project& project) const noexcept {
    return vexo::detail::Hasher().combine(project.path).combine(project.isBase).finish();
}
