// Answering the prompt the agent waits on with key presses and typed text, plain keys, and
// interrupting the agent's turn.

#include "Chat/Chat.h"

#include "Store/ChatStore.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "Runtime/Sleep.h"

#include <algorithm>

namespace vexo::parley {
namespace {

using namespace std::chrono_literals;

// Time left between the keys that answer a prompt and the text typed after them; typeAfterPause()
// waits it out on the main loop.
constexpr std::chrono::milliseconds chatTypingPause{400};

// The same prompt as drawn on the card, wherever the highlight is now.
bool chatSamePrompt(const ScreenPrompt& card, const ScreenPrompt& screen) {
    // The detail and code hold the command asked about: two permissions differ there alone.
    if (card.kind != screen.kind || card.title != screen.title || card.question != screen.question ||
        card.detail != screen.detail || card.code != screen.code || card.options.size() != screen.options.size()) {
        return false;
    }
    // The option counts are compared first because this form of std::equal expects the second
    // range to be at least as long as the first. The highlight is left out, so a card drawn with
    // option 1 selected still matches a screen where the person has moved to option 2.
    return std::equal(card.options.begin(), card.options.end(), screen.options.begin(),
                      [](const ScreenPrompt::Option& a, const ScreenPrompt::Option& b) {
                          return a.number == b.number && a.label == b.label && a.detail == b.detail;
                      });
}

// Rethrows the stored error to sort it by type, so the pointer must hold an exception; callers
// take it from std::current_exception() inside a handler. The text is copied into the result
// because what() is valid only while the exception lives.
std::string chatDescription(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "The agent's terminal didn't take the keys.";
    }
}

// Starts a task on the main loop that nobody awaits. The error is tested first because the
// callback also gets an empty pointer when the task ends well.
void chatSpawnAnswer(rt::Task<void> task) {
    rt::spawn(MainThread::loop(), std::move(task), {}, [](std::exception_ptr error) {
        if (error) MainThread::loop().reportError(error);
    });
}

}  // namespace

void Chat::answer(const ScreenPrompt& prompt, const ScreenPrompt::Option& option, std::optional<std::string> text) {
    if (store_.expired()) return;
    // Copies first: the card's prompt may be the one `waiting` holds.
    ScreenPrompt card = prompt;
    ScreenPrompt::Option chosen = option;
    // An option without keys of its own takes the card down at once. One that carries keys leaves
    // `waiting` alone, and a later screen read settles it.
    if (!chosen.keys) waiting.set(std::nullopt);
    chatSpawnAnswer(answering(weak_from_this(), std::move(card), std::move(chosen), std::move(text)));
}

// Reads the screen again, checks that it still shows the prompt being answered, presses the keys
// and then types the text, if there is some. The chat may go away during an await, so it is held
// only between them and locked again after each one; the shared pointer keeps the session access
// alive throughout.
rt::Task<void> Chat::answering(std::weak_ptr<Chat> weak, ScreenPrompt prompt, ScreenPrompt::Option option,
                               std::optional<std::string> text) {
    std::shared_ptr<SessionsAccess> sessions;
    SessionID session;
    {
        auto chat = weak.lock();
        auto store = chat ? chat->store_.lock() : nullptr;
        if (!chat || !store) co_return;
        sessions = store->scope()->sessions();
        session = SessionID(chat->id);
    }
    rt::Task<std::optional<std::string>> reading = sessions->screen(session);
    std::optional<std::string> screen = co_await std::move(reading);
    std::vector<std::string> keys;
    {
        auto chat = weak.lock();
        if (!chat) co_return;
        if (option.keys) {
            auto fresh = screen ? ScreenPrompt::bypass(*screen) : std::nullopt;
            const ScreenPrompt::Option* match = nullptr;
            if (fresh) {
                // The option is found again by its label, and the keys pressed are those of the
                // fresh drawing, not the ones stored with the card.
                auto found = std::find_if(fresh->options.begin(), fresh->options.end(),
                                          [&](const ScreenPrompt::Option& drawn) { return drawn.label == option.label; });
                if (found != fresh->options.end() && found->keys) match = &*found;
            }
            if (!match) {
                chat->error.set(std::string(startupPromptChanged));
                co_return;
            }
            keys = *match->keys;
        } else {
            // Keys go to whatever prompt is drawn now: press only while it is the one answered.
            auto fresh = screen ? ScreenPrompt::parse(*screen) : std::nullopt;
            if (!fresh || !chatSamePrompt(prompt, *fresh)) {
                chat->error.set(std::string(promptChanged));
                co_return;
            }
            // The option's number is the key itself: option 2 is sent as the single key "2".
            keys = {std::to_string(option.number)};
        }
    }
    try {
        rt::Task<void> pressing = sessions->keys(session, keys);
        co_await std::move(pressing);
    } catch (const rt::CancelledError&) {
        throw;
    } catch (...) {
        if (auto chat = weak.lock()) chat->error.set(chatDescription(std::current_exception()));
        // Leaves before the typing step, so text meant to follow the answer isn't typed when the
        // keys failed.
        co_return;
    }
    if (text && !text->empty()) {
        rt::Task<void> typing = typeAfterPause(weak, sessions, std::move(*text));
        co_await std::move(typing);
    }
}

void Chat::deny(const ScreenPrompt& prompt, std::string text) {
    // An empty option list is refused because denying() reads the last option of the fresh screen.
    // chatSamePrompt() requires equal counts, so a card with options guarantees a screen with
    // options.
    if (store_.expired() || prompt.options.empty()) return;
    ScreenPrompt card = prompt;  // the card's prompt may be the one `waiting` holds
    waiting.set(std::nullopt);
    chatSpawnAnswer(denying(weak_from_this(), std::move(card), std::move(text)));
}

rt::Task<void> Chat::denying(std::weak_ptr<Chat> weak, ScreenPrompt prompt, std::string text) {
    std::shared_ptr<SessionsAccess> sessions;
    SessionID session;
    {
        auto chat = weak.lock();
        auto store = chat ? chat->store_.lock() : nullptr;
        if (!chat || !store) co_return;
        sessions = store->scope()->sessions();
        session = SessionID(chat->id);
    }
    rt::Task<std::optional<std::string>> reading = sessions->screen(session);
    std::optional<std::string> screen = co_await std::move(reading);
    auto fresh = screen ? ScreenPrompt::parse(*screen) : std::nullopt;
    if (!fresh || !chatSamePrompt(prompt, *fresh)) {
        if (auto chat = weak.lock()) chat->error.set(std::string(promptChanged));
        co_return;
    }
    // The downs count from the highlight on screen now.
    auto selected = std::find_if(fresh->options.begin(), fresh->options.end(),
                                 [](const ScreenPrompt::Option& option) { return option.selected; });
    // With no option highlighted, the count starts from option 1.
    const int current = selected == fresh->options.end() ? 1 : selected->number;
    // Moves from the highlight down to the last option. With options 1 to 3 and the highlight on
    // 1, 3 - 1 gives two downs and then the tab; on 3 there is only the tab. The max() keeps a
    // negative difference from becoming a huge unsigned count.
    std::vector<std::string> keys(static_cast<std::size_t>(std::max(fresh->options.back().number - current, 0)), "down");
    keys.push_back("tab");
    try {
        rt::Task<void> pressing = sessions->keys(session, keys);
        co_await std::move(pressing);
    } catch (const rt::CancelledError&) {
        throw;
    } catch (...) {
        if (auto chat = weak.lock()) chat->error.set(chatDescription(std::current_exception()));
        co_return;
    }
    rt::Task<void> typing = typeAfterPause(weak, sessions, std::move(text));
    co_await std::move(typing);
}

// The last step of both answering() and denying(). The chat is looked up after the pause, so
// nothing is typed if it went away in those 400 ms.
rt::Task<void> Chat::typeAfterPause(std::weak_ptr<Chat> weak, std::shared_ptr<SessionsAccess> sessions, std::string text) {
    co_await rt::sleep(MainThread::loop(), chatTypingPause);
    SessionID session;
    if (auto chat = weak.lock()) {
        session = SessionID(chat->id);
    } else {
        co_return;
    }
    try {
        rt::Task<void> typing = sessions->sendForcing(session, std::move(text));
        co_await std::move(typing);
    } catch (const rt::CancelledError&) {
        throw;
    } catch (...) {
        if (auto chat = weak.lock()) chat->error.set(chatDescription(std::current_exception()));
    }
}

void Chat::press(std::vector<std::string> keys) {
    auto store = store_.lock();
    if (!store) return;
    // The lambda captures nothing and takes its state as parameters. Parameters are moved into the
    // coroutine's own frame, while captures would be lost with the lambda object when press()
    // returns.
    auto pressing = [](std::shared_ptr<SessionsAccess> sessions, SessionID session,
                       std::vector<std::string> names) -> rt::Task<void> {
        try {
            rt::Task<void> task = sessions->keys(session, std::move(names));
            co_await std::move(task);
        } catch (const SessionError&) {
            // A plain key press that fails is left to the person at the terminal.
        }
    };
    chatSpawnAnswer(pressing(store->scope()->sessions(), SessionID(id), std::move(keys)));
}

void Chat::interrupt() {
    auto store = store_.lock();
    if (!store) return;
    const transcripts::Entries& entries = feed.entries.peek();
    if (!entries.empty()) {
        const transcripts::Entry& last = entries.back();
        // A tool call without a result at the very end of the transcript is the one being cut
        // short. Its id is remembered before the interrupt goes out; any other last entry leaves
        // the set as it is.
        if (const auto* tool = last.tool(); tool && !tool->result) {
            stopped.mutate([&](std::set<std::string>& ids) { ids.insert(last.id); });
            if (folder.peek()) store->ensureMeta(id, *folder.peek(), std::nullopt);
            // The whole set is written to the chat's record, not just the new id. As it is a set,
            // interrupting twice during the same call stores the id once.
            const std::vector<std::string> ids(stopped.peek().begin(), stopped.peek().end());
            store->setMeta(id, [&](ChatMeta& meta) { meta.stopped = ids; });
        }
    }
    // Unlike the answering tasks, this one owns the chat and the store until the interrupt
    // returns, so a failure always has a chat to show it on.
    auto interrupting = [](std::shared_ptr<Chat> chat, std::shared_ptr<ChatStore> owner) -> rt::Task<void> {
        std::shared_ptr<SessionsAccess> sessions = owner->scope()->sessions();
        try {
            rt::Task<void> task = sessions->interrupt(SessionID(chat->id));
            co_await std::move(task);
        } catch (const rt::CancelledError&) {
            throw;
        } catch (...) {
            chat->error.set(chatDescription(std::current_exception()));
        }
    };
    chatSpawnAnswer(interrupting(shared_from_this(), store));
}

}  // namespace vexo::parley
