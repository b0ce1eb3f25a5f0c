#pragma once

// What the store asks of the executor of one run of an automation, and how it is made. The runner
// of a run walks a copy of the automation's step graph on the main thread; the store makes one per
// run through the maker it was given, keeps the latest per automation, and hears back through three
// callbacks: `reveal` when a person clicks a Notify step's notice, `onWaiting` when an agent
// session of the run waits for the user, and `finish` once, when the run has ended.

#include "Model/Automation.h"
#include "Model/Run.h"

#include "Kit/Forward.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexo::clockwork {

class Runner {
public:
    // The agent session a step started.
    struct Started {
        std::string session;
        std::string agent;
        std::string folder;
        friend bool operator==(const Started&, const Started&) = default;
    };

    virtual ~Runner();

    // The copy of the automation the run walks.
    virtual const Automation& automation() const = 0;
    // When the runner was made.
    virtual Date began() const = 0;
    // True until the run has ended (also before it started).
    virtual bool running() const = 0;
    // Whether any step failed.
    virtual bool failed() const = 0;
    // Starts the run from the trigger steps, each with its payload when it has one. Once.
    virtual void start(std::vector<UUID> triggers, std::map<UUID, std::string> payloads) = 0;
    // Stops the run: running and waiting steps fail with "Stopped", then the run ends as any run.
    virtual void cancel() = 0;
    // The run as a record, also while it goes on.
    virtual Run record() const = 0;

    // Set by the store after it makes the runner.
    std::function<void(const Node& step, const Started& session)> onWaiting;
};

// What a runner is made with.
struct RunnerRequest {
    Automation automation;
    bool scheduled = false;
    std::shared_ptr<PluginScope> scope;
    std::function<void()> reveal;
    std::function<void(Runner&)> finish;
};

using RunnerMaker = std::function<std::shared_ptr<Runner>(RunnerRequest request)>;

}  // namespace vexo::clockwork
