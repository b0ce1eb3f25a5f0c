#pragma once

// The leads of the plug-in's projects (`LeadStore`): which thread leads which project folder. The
// map is kept in the plug-in's storage under "leads" and published to the kit's `ProjectLeads` at
// start and after every change, which is how other views and plug-ins learn which threads are
// leads. It makes a project's lead thread id on demand, forgets a project's lead on request, brings
// a project's lead to the front, and writes the instructions a lead's agent runs with. Once, while
// nothing is stored under "leads", it takes the leads of the older "orchestrators.json".
//
// Owned by the chat store for the plug-in's life. Main thread.

#include "Runtime/Observable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {
class PluginScope;
}

namespace vexo::parley {

class LeadStore : public std::enable_shared_from_this<LeadStore> {
    struct Key {};

public:
    static constexpr std::string_view storageKey = "leads";
    static constexpr std::string_view legacyFile = "orchestrators.json";

    // Loads the stored leads, imports the legacy file while none are stored, and publishes them.
    static std::shared_ptr<LeadStore> make(std::shared_ptr<PluginScope> scope);
    LeadStore(Key, std::shared_ptr<PluginScope> scope);

    // Project folder to the id of its lead thread.
    rt::Observable<std::map<std::string, std::string>> threads;
    // Raised by one, on the loop's next turn, each time a project's lead is brought to the front.
    rt::Observable<std::int64_t> focusTick{0};
    // The project whose lead was brought to the front last.
    rt::Observable<std::optional<std::string>> focusProject;

    std::optional<std::string> thread(const std::string& project) const;
    // A project the thread leads, if any.
    std::optional<std::string> project(const std::string& thread) const;
    // The project's lead, made (a new thread id), stored and logged when it has none. Starting the
    // thread's conversation is left to its first message.
    std::string claim(const std::string& project);
    // Forgets the project's lead; its thread stays an ordinary thread and the next claim makes a
    // new one.
    void reset(const std::string& project);
    // Focuses the project in the host, shows its page and then raises `focusTick`.
    void focus(const std::string& project);

    // The lead instructions when the thread leads a project, else nothing.
    std::optional<std::string> instructions(const std::string& thread) const;
    // What an agent running as the project's lead is told.
    static std::string projectInstructions(std::string_view project);

private:
    void importOrchestrators();
    void save();

    const std::shared_ptr<PluginScope> scope_;
};

}  // namespace vexo::parley
