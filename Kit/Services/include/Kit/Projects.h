#pragma once

// Projects: the project value `Project`, the colour `ProjectTint` with the rule that gives every
// folder its default tint, the host's service `ProjectsAccess` with the operations the kit derives
// from it, and the kit's null object `NoProjects` for hosts that offer no projects. The service and
// its derived operations are main-thread; the values and the tint rule may be used anywhere.

#include "Kit/Coding.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"

#include "UI/Color.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

// The last component of a path: trailing slashes are ignored ("/a/app/" gives "app"), the root
// gives "/", the empty path gives "".
VEXO_EXPORT std::string lastPathComponent(std::string_view path);

// A project folder. `isBase` marks a folder that is only the fixed base of a wildcard pattern;
// plug-ins that list projects skip those.
struct VEXO_EXPORT Project {
    std::string path;
    bool isBase = false;

    const std::string& id() const { return path; }
    std::string name() const { return lastPathComponent(path); }

    friend bool operator==(const Project&, const Project&) = default;
};

// A project's colour; the colour itself follows the current theme.
enum class ProjectTint { accent, red, yellow, green, cyan, blue, magenta };

inline constexpr std::array<ProjectTint, 7> allProjectTints{
    ProjectTint::accent, ProjectTint::red,  ProjectTint::yellow, ProjectTint::green,
    ProjectTint::cyan,   ProjectTint::blue, ProjectTint::magenta,
};

VEXO_EXPORT std::string_view toString(ProjectTint tint);
template <>
VEXO_EXPORT std::optional<ProjectTint> fromString<ProjectTint>(std::string_view text);
// "Red" for red: the raw text with its first letter capitalised.
VEXO_EXPORT std::string name(ProjectTint tint);
// The default tint of a folder: 32-bit FNV-1a over the Unicode scalars of its last path component,
// modulo 6, into blue, magenta, cyan, green, yellow, red. Never accent. Pure, any thread.
VEXO_EXPORT ProjectTint initialProjectTint(std::string_view path);
// The tint's colour in the theme: the accent colour for `accent`, else the palette hue of that name.
VEXO_EXPORT ui::Color color(ProjectTint tint, const Appearance& appearance);
VEXO_EXPORT base::Json toJSON(ProjectTint tint);
VEXO_EXPORT void fromJSON(const base::Json& json, ProjectTint& out);

// The host's service of projects: the folder patterns, the projects found, which are shown and
// focused, the workspace and home folders, and each project's tint. Main thread; every requirement
// is the host's.
class VEXO_EXPORT ProjectsAccess {
public:
    virtual ~ProjectsAccess();

    // The project folder patterns; nothing when the host keeps none.
    virtual std::optional<std::vector<std::string>> patterns() = 0;
    virtual void setPatterns(const std::vector<std::string>& patterns) = 0;
    // Every project found, bases included.
    virtual std::vector<Project> all() = 0;
    // The project whose folder holds the path, if any.
    virtual std::optional<Project> project(const std::optional<std::string>& holding) = 0;
    virtual bool isShown(const std::string& folder) = 0;
    virtual void setShown(const std::string& folder, bool shown) = 0;
    // Whether projects that appear for the first time are shown.
    virtual bool showsNew() = 0;
    virtual void setShowsNew(bool showsNew) = 0;
    // The folder of the focused project; nothing when none is focused.
    virtual std::optional<std::string> focused() = 0;
    // Focuses a project by folder; nothing clears the focus.
    virtual void focus(const std::optional<std::string>& folder) = 0;
    virtual std::optional<std::string> workspace() = 0;
    virtual void setWorkspace(const std::optional<std::string>& folder) = 0;
    // The home folder of projects.
    virtual std::optional<std::string> home() = 0;
    virtual ProjectTint tint(const std::string& folder) = 0;
    virtual void setTint(ProjectTint tint, const std::string& folder) = 0;
    // Whether the projects have been listed (a host lists them in the background at start); until
    // then `all` and `project` say nothing. Observers hear when this becomes true. Default: true.
    virtual bool isListed();
    // Calls the handler after any change of the above.
    virtual Off observe(std::function<void()> handler) = 0;

    // Derived operations.

    // `all` less the projects that are not shown, in the order of `all`.
    std::vector<Project> shown();
    // The first of the focused, workspace and home folders that names an existing folder (a link
    // to a folder counts); nothing when none does.
    std::optional<std::string> newSessionFolder();
    // True when nothing is focused; else whether the focused folder holds the path (letter case
    // ignored; a missing path is held by nothing).
    bool inFocus(const std::optional<std::string>& path);
    // The colour of the folder's tint in the theme.
    ui::Color tintColor(const std::string& folder, const Appearance& appearance);
};

// The stand-in for hosts that offer no projects: no patterns, no projects, every folder shown,
// nothing focused, each folder in its default tint, nothing kept. One shared instance.
class VEXO_EXPORT NoProjects : public ProjectsAccess {
public:
    static std::shared_ptr<NoProjects> shared();
    ~NoProjects() override;

    std::optional<std::vector<std::string>> patterns() override;
    void setPatterns(const std::vector<std::string>& patterns) override;
    std::vector<Project> all() override;
    std::optional<Project> project(const std::optional<std::string>& holding) override;
    bool isShown(const std::string& folder) override;
    void setShown(const std::string& folder, bool shown) override;
    bool showsNew() override;
    void setShowsNew(bool showsNew) override;
    std::optional<std::string> focused() override;
    void focus(const std::optional<std::string>& folder) override;
    std::optional<std::string> workspace() override;
    void setWorkspace(const std::optional<std::string>& folder) override;
    std::optional<std::string> home() override;
    ProjectTint tint(const std::string& folder) override;
    void setTint(ProjectTint tint, const std::string& folder) override;
    Off observe(std::function<void()> handler) override;
};

}  // namespace vexo

template <>
struct std::hash<vexo::Project> {
    VEXO_EXPORT std::size_t operator()(const vexo::Project& project) const noexcept;
};
