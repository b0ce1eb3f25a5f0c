// Reading the agent's screen while it matters: the polling task, the folder-trust answer, the
// live turn and the prompt the agent waits on.

#include "Chat/Chat.h"

#include "Store/ChatStore.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "Runtime/Sleep.h"

#include <algorithm>

namespace vexo::parley {
namespace {

using namespace std::chrono_literals;

// Shortest time between two automatic answers to the folder-trust question.
constexpr std::chrono::seconds chatTrustRepeat{3};

// Looks for the question in the title, the question and each detail line, since the parser may
// place the words in any of the three.
bool chatIsTrustPrompt(const ScreenPrompt& prompt) {
    auto mentions = [](std::string_view text) { return text.find(ScreenPrompt::trustQuestion) != std::string_view::npos; };
    if (mentions(prompt.title) || (prompt.question && mentions(*prompt.question))) return true;
    return std::any_of(prompt.detail.begin(), prompt.detail.end(), [&](const std::string& line) { return mentions(line); });
}

}  // namespace

// Decides both whether polling starts and whether it goes on: poll() asks again at the top of each
// round and ends on false. A new reason to watch the screen belongs here, with a pollIfNeeded()
// call where it arises.
bool Chat::needsPolling() const {
    if (feed.agent.peek() == "codex") return false;
    const auto& current = activity.peek();
    if (current && current->state() == SessionActivity::State::blocked) return true;
    if (startup.since || waiting.peek()) return true;
    return watchingLive();
}

void Chat::pollIfNeeded() {
    // `polling_` is filled while a task runs, so repeated calls don't start a second reader of the
    // same screen.
    if (polling_ || !needsPolling()) return;
    polling_.emplace();
    std::weak_ptr<Chat> weak = weak_from_this();
    rt::CancellationToken token = polling_->token();
    rt::spawn(MainThread::loop(), poll(weak), token, [weak, token](std::exception_ptr error) {
        // Only the task that ended makes room for the next one.
        if (auto chat = weak.lock(); chat && !token.isCancelled()) chat->polling_.reset();
        if (!error) return;
        try {
            std::rethrow_exception(error);
        } catch (const rt::CancelledError&) {
        } catch (...) {
            MainThread::loop().reportError(std::current_exception());
        }
    });
}

// Each round reads the screen, passes it to read(), expires old waits and sleeps. No strong
// pointer to the chat is kept across an await here, so a closed chat ends the loop at the next
// lock.
rt::Task<void> Chat::poll(std::weak_ptr<Chat> weak) {
    rt::MainLoop& loop = MainThread::loop();
    for (;;) {
        std::shared_ptr<SessionsAccess> sessions;
        SessionID session;
        {
            auto chat = weak.lock();
            auto store = chat ? chat->store_.lock() : nullptr;
            if (!chat || !store || !chat->needsPolling()) co_return;
            sessions = store->scope()->sessions();
            session = SessionID(chat->id);
        }
        rt::Task<std::optional<std::string>> asking = sessions->screen(session);
        std::optional<std::string> screen = co_await std::move(asking);
        bool watched = false;
        if (auto chat = weak.lock()) {
            watched = chat->startup.since.has_value();
        } else {
            co_return;
        }
        // While a start is being watched, a missing screen is passed on as an empty one, so the
        // start watch is still asked each round. Otherwise a round without a screen is skipped.
        if (screen || watched) {
            rt::Task<void> reading = read(weak, screen.value_or(std::string()));
            co_await std::move(reading);
        }
        // Two reads a second are enough to notice a prompt; a reply followed live on the shown
        // page gets four.
        std::chrono::milliseconds pause = 500ms;
        if (auto chat = weak.lock()) {
            chat->expire();
            if (chat->watchingLive()) pause = 250ms;
        } else {
            co_return;
        }
        co_await rt::sleep(loop, pause);
    }
}

rt::Task<void> Chat::read(std::weak_ptr<Chat> weak, std::string screen) {
    auto chat = weak.lock();
    auto store = chat ? chat->store_.lock() : nullptr;
    if (!chat || !store) co_return;
    const base::Date current = chat->now();
    chat->startup.progress(chat->feed.entries.peek().size());

    const auto& activity = chat->activity.peek();
    const bool blocked = activity && activity->state() == SessionActivity::State::blocked;
    if (!ScreenPrompt::bypass(screen)) {
        if (auto keys = ScreenPrompt::trustKeys(screen)) {
            // Only the question the agent waits on, drawn at the bottom, is answered: text that merely
            // shows its words while the agent works gets no key press.
            const bool onTrust = blocked && activity->kind() == "trust";
            auto prompt = onTrust ? ScreenPrompt::parse(screen) : std::nullopt;
            const bool inProject = chat->folder.peek() && store->project(chat->folder.peek());
            if (prompt && chatIsTrustPrompt(*prompt) && inProject) {
                // Polling comes round several times a second, and the question can stay drawn for
                // a while after the keys. If it was answered at 0 s, reads up to and including 3 s
                // return here and a later one presses again.
                if (chat->trustAnswered && current - *chat->trustAnswered <= chatTrustRepeat) co_return;
                chat->trustAnswered = current;
                store->scope()->log("chat.trust", chat->id);
                std::shared_ptr<SessionsAccess> sessions = store->scope()->sessions();
                SessionID session(chat->id);
                // Everything needed is copied out by now, so the strong pointers are dropped and
                // the key press doesn't keep a closed chat or store alive.
                chat.reset();
                store.reset();
                try {
                    rt::Task<void> pressing = sessions->keys(session, *keys);
                    co_await std::move(pressing);
                } catch (const SessionError&) {
                    // Answered again once the 3 s have passed while the question still shows.
                }
                co_return;
            }
        }
    }

    if (chat->isWorking()) chat->follow(screen);
    std::optional<Waiting> next = chat->startup.waiting(screen, blocked, current);
    // A prompt shows that the agent is up and needs the person, so the waits for a start and for a
    // reply end here instead of running into their time-outs.
    if (next) {
        chat->starting.set(false);
        chat->awaiting.set(std::nullopt);
        chat->launchedAt.reset();
    }
    if (next == chat->waiting.peek()) co_return;
    // Both facts are taken before `waiting` is overwritten and `next` is moved from. One prompt
    // replaced by another keeps messages held; only a change from a prompt to none releases them.
    const bool wasWaiting = chat->waiting.peek().has_value();
    const bool gone = !next;
    chat->waiting.set(std::move(next));
    if (wasWaiting && gone) chat->flushHeld();
}

}  // namespace vexo::parley
