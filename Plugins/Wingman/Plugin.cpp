// The Wingman plug-in: the Copilot CLI as an agent provider, and its entry function.

#include "CopilotCommand.h"
#include "CopilotStore.h"

#include "Kit/AgentBinary.h"
#include "Kit/Export.h"
#include "Kit/PluginScope.h"
#include "Kit/URL.h"
#include "Kit/VEXOPlugin.h"

#include "Runtime/Background.h"

#include <memory>

namespace vexo::wingman {

namespace {

// Offers the Copilot CLI to the host as an agent provider. Activation makes one CopilotStore and
// one AgentBinary, and the closures given to the scope share them by shared_ptr, so both live as
// long as a closure needs them. Listing, replies, activity, renaming and deleting go through
// coroutines that hand the file work to rt::background and wait for it. The relevance check and
// the building of a launch command run directly in the caller.
rt::Task<std::vector<AgentThread>> listCopilotSessions(std::shared_ptr<CopilotStore> store, Date since,
                                                       std::int64_t limit) {
    auto read = [store, since, limit] { return store->list(since, limit); };
    std::vector<AgentThread> threads = co_await rt::background(std::move(read));
    co_return threads;
}

rt::Task<std::optional<std::string>> copilotReply(std::shared_ptr<CopilotStore> store, SessionID session) {
    auto read = [store, session] { return store->lastReply(session.rawValue); };
    std::optional<std::string> reply = co_await rt::background(std::move(read));
    co_return reply;
}

rt::Task<std::optional<SessionActivity>> copilotActivity(std::shared_ptr<CopilotStore> store, SessionID session) {
    // The lambda holds its own copies of the pointer and the id, so it does not depend on the
    // caller's variables while it runs.
    auto read = [store, session] { return store->activity(session.rawValue); };
    SessionActivity activity = co_await rt::background(std::move(read));
    // The optional always has a value here: the store answers idle even for an id it does not
    // accept.
    co_return activity;
}

rt::Task<void> renameCopilotSession(std::shared_ptr<CopilotStore> store, SessionID session, std::string title) {
    auto write = [store, session, title] { store->rename(session.rawValue, title); };
    co_await rt::background(std::move(write));
}

rt::Task<void> deleteCopilotSession(std::shared_ptr<CopilotStore> store, SessionID session) {
    auto trash = [store, session] { store->remove(session.rawValue); };
    co_await rt::background(std::move(trash));
}

class Wingman final : public VEXOPlugin {
public:
    void activate(std::shared_ptr<PluginScope> scope) override {
        auto store = std::make_shared<CopilotStore>();
        auto binary = std::make_shared<AgentBinary>("copilot");
        // Called before the provider is registered, so the search is under way or done before a
        // launch or the check for a missing program asks for it.
        binary->find();

        AgentThreads threads;
        threads.list = [store](Date since, std::int64_t limit) { return listCopilotSessions(store, since, limit); };
        threads.roots = {URL::fileURL(store->home().string())};
        threads.relevant = [store](const std::vector<std::string>& paths) { return store->relevant(paths); };
        threads.rename = [store](SessionID session, std::string title) {
            return renameCopilotSession(store, std::move(session), std::move(title));
        };
        threads.remove = [store](SessionID session) { return deleteCopilotSession(store, std::move(session)); };

        scope->agentProvider(
            "copilot", "Copilot CLI",
            [store, binary](const AgentRequest& request) {
                std::optional<std::filesystem::path> instructions;
                // Empty instructions count as none, so no folder is prepared. If preparing one
                // fails, the launch goes on without it.
                if (request.instructions && !request.instructions->empty())
                    instructions = store->instructionsFolder(request.thread.rawValue, *request.instructions);
                // With no path found, the bare name is left to the shell, which looks it up in the
                // PATH that program() extends.
                return program(request, binary->path().value_or("copilot"), instructions);
            },
            [store](SessionID session, std::string) { return copilotReply(store, std::move(session)); },
            [store](SessionID session, std::string) { return copilotActivity(store, std::move(session)); },
            std::move(threads),
            [binary]() -> std::optional<std::string> {
                // No text means there is nothing to report.
                if (!binary->missing()) return std::nullopt;
                return "Copilot CLI isn't installed on this computer. Install it with `npm install -g @github/copilot`.";
            });
    }
};

}  // namespace

}  // namespace vexo::wingman

// C linkage keeps the name unmangled, so it can be looked up in the loaded library by this exact
// spelling.
extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::wingman::Wingman>(); });
}
