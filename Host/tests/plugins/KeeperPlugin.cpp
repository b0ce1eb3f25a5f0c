// A plug-in built only for tests: it keeps values in its storage through MCP tools, reads a
// setting, counts its activations in storage, hands off a text to its next instance, registers
// a tab type, keeps a text's lines in pieces, keeps composer drafts, counts the machine-load samples it hears of, deletes a thread
// through the host's sessions as the threads list's Delete does, and relaunches the application on
// request, so a test sees through the real executable what the host keeps across runs, what it
// relays and how it starts again.

#include "Kit/Drafts.h"
#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/Sessions.h"
#include "Kit/VEXOPlugin.h"
#include "Kit/WindowMirrors.h"
#include "Runtime/Sleep.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace vexo::keeper {

namespace {

// The text's lines as a JSON list of texts, one piece a line.
StoredParts lineParts(const std::string& value) {
    // The opening bracket is the first piece, so a size above 1 later means that a line has
    // already been written. The text "a\nb" becomes five pieces: the bracket, "a" in quotes, a
    // comma, "b" in quotes and the closing bracket.
    StoredParts parts{std::make_shared<const std::string>("[")};
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = value.find('\n', start);
        if (parts.size() > 1) parts.push_back(std::make_shared<const std::string>(","));
        // Each line is encoded on its own, so quotes or backslashes in it are escaped and can't
        // break the list. Without a further newline the rest of the text is taken.
        Data line = encodeJSON(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
        parts.push_back(std::make_shared<const std::string>(line.begin(), line.end()));
        // The check comes after the piece is added, so the last line is kept too. An empty text
        // therefore gives a list with one empty text, and "a\n" gives "a" and an empty text.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    parts.push_back(std::make_shared<const std::string>("]"));
    return parts;
}

// Waits 200 milliseconds on the main thread's loop and then relaunches. The relaunch tool starts
// this as a task of its own and does not await it, so its answer does not wait for the pause.
rt::Task<void> relaunchSoon() {
    co_await rt::sleep(MainThread::loop(), std::chrono::milliseconds(200));
    WindowMirrors::relaunchApp();
}

// Registers its tools, tab type and load listener in one activation. Tool bodies that need the
// scope hold it weakly and lock it for each call, so the registered closures don't keep it alive;
// the counts they report are captured by value or through a shared pointer, not through the
// plug-in object.
class KeeperPlugin : public VEXOPlugin {
public:
    void activate(std::shared_ptr<PluginScope> scope) override {
        std::weak_ptr<PluginScope> weak = scope;
        // A missing count reads as 0, so the first activation stores 1 and a later one that finds
        // 4 stores 5.
        activations_ = scope->storage()->value<std::int64_t>("activations").value_or(0) + 1;
        scope->storage()->set(activations_, "activations");
        // The one schema serves all the tools. It asks only for an object and names no arguments,
        // so each body picks out its own by key.
        const JSONValue schema = JSONValue::object({{"type", "object"}});

        scope->mcpTool("remember", "Keeps a text under a key.", schema,
                       [weak](std::shared_ptr<MCPCall> call) -> rt::Task<std::string> {
                           // The locked pointer is a local of the coroutine, so the scope stays
                           // alive until the body ends.
                           auto scope = weak.lock();
                           if (!scope) throw MCPToolError("the keeper is gone");
                           std::string key = call->text("key");
                           scope->storage()->set(call->text("value"), key);
                           co_return "remembered " + key;
                       });
        scope->mcpTool("remember_lines", "Keeps a text's lines as a list under a key, stored in pieces.", schema,
                       [weak](std::shared_ptr<MCPCall> call) -> rt::Task<std::string> {
                           auto scope = weak.lock();
                           if (!scope) throw MCPToolError("the keeper is gone");
                           std::string key = call->text("key");
                           scope->storage()->setParts(lineParts(call->text("value")), key);
                           co_return "remembered " + key;
                       });
        scope->mcpTool("recall", "Gives the text kept under a key.", schema,
                       [weak](std::shared_ptr<MCPCall> call) -> rt::Task<std::string> {
                           auto scope = weak.lock();
                           if (!scope) throw MCPToolError("the keeper is gone");
                           std::string key = call->text("key");
                           std::optional<std::string> value = scope->storage()->value<std::string>(key);
                           if (!value) throw MCPToolError("nothing is kept under " + key);
                           co_return *value;
                       });
        scope->mcpTool("activations", "How often the keeper was activated.", schema,
                       [count = activations_](std::shared_ptr<MCPCall>) -> rt::Task<std::string> {
                           // The count is copied when the tool is registered, so the answer stays
                           // that of this activation.
                           co_return std::to_string(count);
                       });
        // The handed-off bytes are fetched once, during activation, and kept in the closure; with
        // none there, the answer is "nothing".
        scope->mcpTool("handed_off", "What the previous instance handed off.", schema,
                       [handedOff = scope->handedOff()](std::shared_ptr<MCPCall>) -> rt::Task<std::string> {
                           co_return handedOff ? std::string(handedOff->begin(), handedOff->end()) : "nothing";
                       });
        scope->mcpTool("setting", "The text of one of the keeper's settings.", schema,
                       [weak](std::shared_ptr<MCPCall> call) -> rt::Task<std::string> {
                           auto scope = weak.lock();
                           if (!scope) throw MCPToolError("the keeper is gone");
                           co_return scope->settings()->string(call->text("key")).value_or("unset");
                       });
        scope->tabType("note", "Note", "note.text", true, false,
                       [](std::shared_ptr<TabContext>) { return PluginView(); });

        scope->mcpTool("keep_draft", "Keeps unsent composer text for a thread.", schema,
                       [](std::shared_ptr<MCPCall> call) -> rt::Task<std::string> {
                           // Drafts are reached through the shared store and not the scope, so
                           // this tool needs no lock.
                           Drafts::shared()->set(Draft{call->text("text"), {}, std::nullopt, std::nullopt},
                                                 Drafts::thread(call->text("thread")));
                           co_return "kept";
                       });
        scope->mcpTool("draft", "The unsent composer text of a thread.", schema,
                       [](std::shared_ptr<MCPCall> call) -> rt::Task<std::string> {
                           Draft draft = (*Drafts::shared())[Drafts::thread(call->text("thread"))];
                           // An empty text counts as no draft, so a draft kept with an empty text
                           // also ends in this error.
                           if (draft.text.empty()) throw MCPToolError("no draft");
                           co_return draft.text;
                       });
        scope->mcpTool("pid", "The process id of the host that runs the keeper.", schema,
                       [](std::shared_ptr<MCPCall>) -> rt::Task<std::string> { co_return std::to_string(::getpid()); });
        // A moment later, so the answer is on its way before the application quits.
        scope->mcpTool("relaunch", "Quits the application and starts it again.", schema,
                       [weak](std::shared_ptr<MCPCall>) -> rt::Task<std::string> {
                           if (auto scope = weak.lock()) scope->task(relaunchSoon);
                           co_return "relaunching";
                       });
        scope->mcpTool("delete_thread", "Deletes an agent's thread through its provider.", schema,
                       [weak](std::shared_ptr<MCPCall> call) -> rt::Task<std::string> {
                           auto scope = weak.lock();
                           if (!scope) throw MCPToolError("the keeper is gone");
                           std::shared_ptr<SessionsAccess> sessions = scope->sessions();
                           rt::Task<bool> removing = sessions->remove(call->text("agent"), SessionID(call->text("thread")));
                           // The await binds tighter than the conditional, so the finished
                           // removal's result picks the answer.
                           co_return co_await std::move(removing) ? "deleted" : "not deleted";
                       });
        // A local copy of the pointer lets the listener and the tool below share the counts
        // without capturing the plug-in itself.
        auto samples = samples_;
        scope->onMachineLoad([samples](const MachineLoadSample& sample) {
            // The count adds up while the other fields are overwritten: after samples with 3 and
            // then 5 readings the tool says "2 samples, the last with 5 readings".
            ++samples->count;
            samples->sessions = sample.sessions;
            samples->readings = sample.readings.size();
        });
        scope->mcpTool("machine_load_seen", "The machine-load samples heard of.", schema,
                       [samples](std::shared_ptr<MCPCall>) -> rt::Task<std::string> {
                           co_return std::to_string(samples->count) + " samples, the last with " +
                               std::to_string(samples->readings) + " readings";
                       });
    }

    // Gives the count as plain bytes, such as "activation 3", in the form the handed_off tool
    // turns back into text.
    std::optional<Data> handOff() override {
        std::string text = "activation " + std::to_string(activations_);
        return Data(text.begin(), text.end());
    }

private:
    struct Samples {
        std::int64_t count = 0;
        std::int64_t sessions = 0;
        std::size_t readings = 0;
    };

    std::int64_t activations_ = 0;
    // Made with the plug-in, so it is never null when activation copies it.
    std::shared_ptr<Samples> samples_ = std::make_shared<Samples>();
};

}  // namespace

}  // namespace vexo::keeper

// C linkage keeps the function's name unmangled, so it can be looked up by that exact name.
extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::keeper::KeeperPlugin>(); });
}
