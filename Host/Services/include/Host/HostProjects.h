#pragma once

// The host's projects. The folder patterns are the application's setting "vexo.projects.patterns"
// (one pattern a line) and "vexo.projects.showsNew" says whether projects found for the first time
// are shown (true when unset). The projects are listed from the patterns off the main loop, at
// start, after every change of the patterns and when a folder that a wildcard was matched in
// changes (watched, with a second's latency); `all` and `home` give the last listing. A project's
// shown flag is fixed when it is first listed (from showsNew) and changed by `setShown`; it, the
// chosen tints, the focused project and the workspace folder are kept in the application's
// storage under "projects" and compared without regard to letter case. A folder without a stored
// tint has its default tint. Observers hear every change, also a new listing that differs.
//
// Made through make(); main thread.

#include "Kit/ProjectPatterns.h"
#include "Kit/Projects.h"
#include "Kit/SettingValue.h"
#include "Runtime/FolderWatch.h"
#include "Runtime/MainLoop.h"
#include "Runtime/ObserverList.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::host {

class HostProjects : public ProjectsAccess, public std::enable_shared_from_this<HostProjects> {
    struct Key {};

public:
    static constexpr std::string_view patternsKey = "vexo.projects.patterns";
    static constexpr std::string_view showsNewKey = "vexo.projects.showsNew";

    struct Services {
        std::function<std::optional<SettingValue>(const std::string& key)> setting;
        std::function<void(const std::string& key, std::optional<SettingValue>)> setSetting;
        std::function<Off(std::function<void(const std::string& key)>)> observeSettings;
        std::function<std::optional<Data>()> load;
        std::function<void(const Data&)> save;
    };

    static std::shared_ptr<HostProjects> make(rt::MainLoop& loop, Services services);
    HostProjects(Key, rt::MainLoop& loop, Services services);
    ~HostProjects() override;

    // Lists the projects again now (off the main loop).
    void refresh();
    // Whether a listing is under way.
    bool listing() const { return listing_; }
    bool isListed() override { return listedOnce_; }

    std::optional<std::vector<std::string>> patterns() override;
    void setPatterns(const std::vector<std::string>& patterns) override;
    std::vector<Project> all() override { return projects_; }
    std::optional<Project> project(const std::optional<std::string>& holding) override;
    bool isShown(const std::string& folder) override;
    void setShown(const std::string& folder, bool shown) override;
    bool showsNew() override;
    void setShowsNew(bool showsNew) override;
    std::optional<std::string> focused() override { return focused_; }
    void focus(const std::optional<std::string>& folder) override;
    std::optional<std::string> workspace() override { return workspace_; }
    void setWorkspace(const std::optional<std::string>& folder) override;
    std::optional<std::string> home() override { return home_; }
    ProjectTint tint(const std::string& folder) override;
    void setTint(ProjectTint tint, const std::string& folder) override;
    Off observe(std::function<void()> handler) override { return observers_.add(std::move(handler)); }

private:
    struct Listed {
        ProjectPatterns::Listing listing;
        std::optional<std::string> home;
    };

    void begin();
    void listed(Listed listed, std::uint64_t generation);
    void readState();
    void writeState();
    void changed() { observers_.fire(); }

    rt::MainLoop& loop_;
    Services services_;
    std::vector<Project> projects_;
    std::optional<std::string> home_;
    std::map<std::string, bool> shown_;  // by lower-cased path
    std::map<std::string, ProjectTint> tints_;
    std::optional<std::string> focused_;
    std::optional<std::string> workspace_;
    std::optional<rt::FolderWatch> watch_;
    std::vector<std::string> watched_;
    std::uint64_t generation_ = 0;
    bool listing_ = false;
    bool listedOnce_ = false;
    Off settingsObservation_;
    rt::ObserverList<> observers_;
};

// The patterns of the setting's text: one a line, blank lines left out.
std::vector<std::string> patternsOf(const std::string& text);

}  // namespace vexo::host
