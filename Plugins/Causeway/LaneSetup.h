#pragma once

// The lanes plug-in's model of the outside `lane` tool: it finds the program (on the login
// shell's path, else in ~/.local/bin), installs it when it is missing from an installer whose
// SHA-256 digest matches the setting, learns its version and the protocol text it writes into
// AGENTS.md, and offers the outcome as a state for the pane and a `found` value for agent launches.
// Made once per activation and held through std::shared_ptr; a check holds it while it runs and
// ends with the scope. Main thread.

#include "Kit/Forward.h"

#include "Runtime/Observable.h"
#include "Runtime/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vexo::causeway {

class LaneSetup : public std::enable_shared_from_this<LaneSetup> {
public:
    struct Installed {
        std::string path;
        std::string version;
        friend bool operator==(const Installed&, const Installed&) = default;
    };
    struct Failed {
        std::string text;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Checking {
        friend bool operator==(const Checking&, const Checking&) = default;
    };
    struct Installing {
        friend bool operator==(const Installing&, const Installing&) = default;
    };
    using State = std::variant<Installed, Failed, Checking, Installing>;

    // `lane` with the protocol text it publishes.
    struct Found {
        std::string binary;
        std::string version;       // begins with "lane"
        std::string protocolText;  // never empty
        friend bool operator==(const Found&, const Found&) = default;
    };

    // What a look finds: the program, its version and, when it gave one, its protocol text.
    struct Look {
        std::string program;
        std::string version;
        std::optional<std::string> protocolText;
    };

    struct Options {
        double installerTimeout = 120;  // seconds the installer may run
    };

    static constexpr std::string_view protocolStart = "<!-- lane:protocol -->";
    static constexpr std::string_view protocolEnd = "<!-- /lane:protocol -->";

    explicit LaneSetup(std::shared_ptr<PluginScope> scope, Options options);
    explicit LaneSetup(std::shared_ptr<PluginScope> scope) : LaneSetup(std::move(scope), Options()) {}

    const rt::Observable<State>& state() const { return state_; }
    const rt::Observable<std::optional<Found>>& found() const { return found_; }
    // The home folder's ".local/bin", where the installer is expected to put `lane`.
    const std::string& installDir() const { return installDir_; }
    const std::shared_ptr<PluginScope>& scope() const { return scope_; }

    // Starts a look for `lane`, installing it when missing and `install` is true; ignored while
    // an installation runs.
    void check(bool install = true);
    // Whether an installer address is set: a check the person did not ask for installs only then,
    // so a tool never set up is not reported as a failed installation.
    bool installerSet() const { return setting("installerURL").has_value(); }

    // The text between the protocol markers, trimmed; nothing without both markers or with nothing
    // between them.
    static std::optional<std::string> protocolSection(std::string_view text);
    // Whether the folder (a leading tilde expanded) or one of its ancestors holds a ".git"; the
    // folder itself need not exist.
    static bool inRepository(const std::string& folder);

    // The parts of a check (LaneFind.cpp, LaneInstaller.cpp).
    rt::Task<std::optional<Look>> find();
    void settle(const Look& look);
    // Nothing on success, else the failure text.
    rt::Task<std::optional<std::string>> runInstaller();
    rt::Task<std::optional<std::string>> protocolText(std::string program);

private:
    static rt::Task<void> runCheck(std::weak_ptr<LaneSetup> weak, bool install);
    std::optional<std::string> setting(const std::string& key) const;

    std::shared_ptr<PluginScope> scope_;
    Options options_;
    std::string installDir_;
    rt::Observable<State> state_{Checking{}};
    rt::Observable<std::optional<Found>> found_;
};

}  // namespace vexo::causeway
