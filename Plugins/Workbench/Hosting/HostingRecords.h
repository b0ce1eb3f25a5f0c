#pragma once

// What the hosting side keeps per project folder: the hosted repository with its production site
// and last deploy, and the steps of each new-project set-up not finished yet; their JSON forms in
// the plug-in's storage.

#include "Kit/Coding.h"
#include "Kit/URL.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vexo::workbench {

struct HostedProject {
    // One successful production deploy.
    struct Deploy {
        std::string id;
        URL url;
        std::optional<std::string> commit;  // the first 7 characters of the deployed commit
        Date at;
        friend bool operator==(const Deploy&, const Deploy&) = default;
    };

    std::string id;
    std::string owner;
    std::string name;
    URL web;
    URL clone;
    std::string app;  // the application's slug, naming ".github/applications/<app>.yaml"
    std::optional<URL> production;
    std::optional<Deploy> lastDeploy;

    std::string fullName() const { return owner + "/" + name; }
    friend bool operator==(const HostedProject&, const HostedProject&) = default;
};

// One step of a new-project set-up.
struct SetupStep {
    struct Waiting {
        friend bool operator==(const Waiting&, const Waiting&) = default;
    };
    struct Running {
        friend bool operator==(const Running&, const Running&) = default;
    };
    struct Done {
        friend bool operator==(const Done&, const Done&) = default;
    };
    struct Failed {
        std::string why;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Skipped {
        friend bool operator==(const Skipped&, const Skipped&) = default;
    };
    using State = std::variant<Waiting, Running, Done, Failed, Skipped>;

    std::string id;
    std::string title;
    State state = Waiting{};
    std::optional<std::string> detail;

    friend bool operator==(const SetupStep&, const SetupStep&) = default;
};

// What the user asked for in the New Project sheet.
struct SetupRequest {
    std::string name;
    std::string parent;  // as entered, maybe beginning with "~"
    bool host = false;
    std::string visibility;  // "public" or "private"
    friend bool operator==(const SetupRequest&, const SetupRequest&) = default;
};

struct HostingSetup {
    SetupRequest request;
    std::vector<SetupStep> steps;

    // Whether a step is running.
    bool running() const;
    // The first failed step and its reason.
    struct Failure {
        const SetupStep* step;
        std::string why;
    };
    std::optional<Failure> failure() const;

    friend bool operator==(const HostingSetup&, const HostingSetup&) = default;
};

base::Json toJSON(const HostedProject::Deploy& deploy);
void fromJSON(const base::Json& json, HostedProject::Deploy& out);
base::Json toJSON(const HostedProject& project);
void fromJSON(const base::Json& json, HostedProject& out);
base::Json toJSON(const SetupStep::State& state);
void fromJSON(const base::Json& json, SetupStep::State& out);
base::Json toJSON(const SetupStep& step);
void fromJSON(const base::Json& json, SetupStep& out);
base::Json toJSON(const SetupRequest& request);
void fromJSON(const base::Json& json, SetupRequest& out);
base::Json toJSON(const HostingSetup& setup);
void fromJSON(const base::Json& json, HostingSetup& out);

}  // namespace vexo::workbench
