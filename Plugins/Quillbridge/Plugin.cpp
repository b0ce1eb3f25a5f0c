// The Quillbridge plug-in: the Codex CLI as an agent provider, and its entry function.

#include "CodexCommand.h"
#include "CodexStore.h"

#include "Kit/AgentBinary.h"
#include "Kit/Export.h"
#include "Kit/PluginScope.h"
#include "Kit/URL.h"
#include "Kit/VEXOPlugin.h"

#include "Runtime/Background.h"

#include <memory>

namespace vexo::quillbridge {

namespace {

// Registers the Codex CLI as an agent provider and moves the store's slow calls to the background.
// activate() makes one store and one binary finder, which the provider's closures share through
// shared pointers, so both outlive the activation for as long as a closure or a running task needs
// them. Each coroutine here wraps one store call in a lambda, hands it to rt::background and
// awaits the result. Preparing a launch and testing changed paths call the store directly.
rt::Task<std::vector<AgentThread>> listCodexThreads(std::shared_ptr<CodexStore> store, Date since, std::int64_t limit) {
    auto read = [store, since, limit] { return store->list(since, limit); };
    std::vector<AgentThread> threads = co_await rt::background(std::move(read));
    co_return threads;
}

// The parameters are taken by value, so the coroutine's own frame keeps them alive while it is
// suspended; references could dangle.
rt::Task<std::optional<std::string>> codexReply(std::shared_ptr<CodexStore> store, SessionID session) {
    auto read = [store, session] { return store->lastReply(session.rawValue); };
    std::optional<std::string> reply = co_await rt::background(std::move(read));
    co_return reply;
}

// The result has a value in every case, because the store reports an unknown session as idle.
rt::Task<std::optional<SessionActivity>> codexActivity(std::shared_ptr<CodexStore> store, SessionID session) {
    auto read = [store, session] { return store->activity(session.rawValue); };
    SessionActivity activity = co_await rt::background(std::move(read));
    co_return activity;
}

rt::Task<void> renameCodexThread(std::shared_ptr<CodexStore> store, SessionID session, std::string title) {
    auto write = [store, session, title] { store->rename(session.rawValue, title); };
    co_await rt::background(std::move(write));
}

rt::Task<void> deleteCodexThread(std::shared_ptr<CodexStore> store, std::shared_ptr<AgentBinary> binary,
                                 SessionID session) {
    // The path is asked for when the job runs. Without one, remove() starts no program and only
    // forgets the link.
    auto archive = [store, binary, session] { store->remove(session.rawValue, binary->path()); };
    co_await rt::background(std::move(archive));  // the exit status is not reported
}

class Quillbridge final : public VEXOPlugin {
public:
    void activate(std::shared_ptr<PluginScope> scope) override {
        auto store = std::make_shared<CodexStore>();
        auto binary = std::make_shared<AgentBinary>("codex");
        binary->find();

        AgentThreads threads;
        threads.list = [store](Date since, std::int64_t limit) { return listCodexThreads(store, since, limit); };
        // The home itself is the root, which covers both the database files and the sessions
        // folder that relevant() looks for.
        threads.roots = {URL::fileURL(store->home().string())};
        threads.relevant = [store](const std::vector<std::string>& paths) { return store->relevant(paths); };
        threads.rename = [store](SessionID session, std::string title) {
            return renameCodexThread(store, std::move(session), std::move(title));
        };
        threads.remove = [store, binary](SessionID session) { return deleteCodexThread(store, binary, std::move(session)); };

        scope->agentProvider(
            "codex", "Codex",
            [store, binary](const AgentRequest& request) {
                // Must come before the command is built: the link file written here decides
                // whether the command starts a new thread or resumes one.
                store->prepare(request.thread.rawValue, request.folder);
                // Without a found path the bare name is used, which leaves the search to PATH.
                return program(request, binary->path().value_or("codex"), store->linkURL(request.thread.rawValue),
                               store->home());
            },
            [store](SessionID session, std::string) { return codexReply(store, std::move(session)); },
            [store](SessionID session, std::string) { return codexActivity(store, std::move(session)); },
            std::move(threads),
            [binary]() -> std::optional<std::string> {
                // None means there is nothing to report.
                if (!binary->missing()) return std::nullopt;
                return "Codex isn't installed on this computer. Install it with `npm install -g @openai/codex`.";
            });
    }
};

}  // namespace

}  // namespace vexo::quillbridge

// C linkage keeps the symbol's name unmangled, so it can be looked up by that name in the loaded
// library.
extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::quillbridge::Quillbridge>(); });
}
