// The outgoing road of a thread: recording a message, handing it to the running session, restarting
// the session with changed settings, starting one that resumes the thread, and held messages.

#include "Chat/Chat.h"

#include "Composer/Composer.h"
#include "Store/ChatStore.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "Base/TextCase.h"

#include "Runtime/Sleep.h"

#include <algorithm>
#include <filesystem>

namespace vexo::parley {
namespace {

// A single line for the person: the host's own text for its session errors.
std::string chatErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "The message couldn't be sent.";
    }
}

// Tells a refusal caused by an open prompt from a real failure, which lets deliver() hold the
// message instead of marking it failed. The test depends on the wording of the error, so a change
// to that text has to be made here too.
bool chatWaitsOnPrompt(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SessionError& failure) {
        return failure.kind() == SessionError::Kind::failed &&
               std::string_view(failure.what()).find("waiting on a prompt") != std::string_view::npos;
    } catch (...) {
        return false;
    }
}

void chatSpawnDelivery(rt::Task<void> task) {
    rt::spawn(MainThread::loop(), std::move(task), {}, [](std::exception_ptr error) {
        if (error) MainThread::loop().reportError(error);
    });
}

}  // namespace

// Records the message as pending first and delivers it in a task of its own, so it is in the list
// before the session has taken it. Text that is blank after trimming is dropped unless there are
// attachments.
void Chat::send(std::string_view text, const std::vector<std::string>& attachments) {
    std::string message(base::trimWhitespace(text));
    if (message.empty() && attachments.empty()) return;
    if (!attachments.empty()) {
        // Mentions are joined by spaces and set apart from the text by an empty line: "Look" with
        // two files becomes "Look", a blank line, then both mentions on one line. Without text the
        // mentions are the whole message.
        std::string mentions;
        for (const std::string& path : attachments) {
            if (!mentions.empty()) mentions += ' ';
            mentions += Composer::mention(path);
        }
        if (!message.empty()) message += "\n\n";
        message += mentions;
        if (auto store = store_.lock()) {
            store->setMeta(id, [&](ChatMeta& meta) {
                for (const std::string& path : attachments) {
                    if (std::find(meta.attachments.begin(), meta.attachments.end(), path) == meta.attachments.end())
                        meta.attachments.push_back(path);
                }
            });
        }
    }
    error.set(std::nullopt);
    const auto& current = activity.peek();
    const bool held = waiting.peek() || (current && current->state() == SessionActivity::State::blocked);
    // The current entry count becomes the baseline for matching against the transcript. With 12
    // entries now, only those from index 12 on can prove this message was seen, so an older
    // message with the same words doesn't count.
    Pending record(std::move(message), isWorking(), held, std::nullopt, false, feed.entries.peek().size(), now());
    pending.mutate([&](std::vector<Pending>& list) { list.push_back(record); });
    // A held message stays in the list undelivered until flushHeld() releases it.
    if (!held) chatSpawnDelivery(deliver(weak_from_this(), std::move(record)));
}

void Chat::retry(const base::Uuid& id) {
    const auto& list = pending.peek();
    auto found = std::find_if(list.begin(), list.end(), [&](const Pending& message) { return message.id == id; });
    if (found == list.end()) return;
    // The text is copied before the erase, which destroys the record `found` points to. The
    // message is then sent as new, with a fresh baseline and time, at the end of the list.
    std::string text = found->text;
    pending.mutate([&](std::vector<Pending>& messages) { messages.erase(messages.begin() + (found - list.begin())); });
    send(text);
}

void Chat::discard(const base::Uuid& id) {
    pending.mutate([&](std::vector<Pending>& messages) {
        std::erase_if(messages, [&](const Pending& message) { return message.id == id; });
    });
}

// Releases held messages in the order they were written. The list and the copies handed to the
// delivery task are updated alike, because the task works on its copies and finds the list's
// records by id.
void Chat::flushHeld() {
    std::vector<Pending> released;
    for (const Pending& message : pending.peek()) {
        if (message.held) released.push_back(message);
    }
    if (released.empty()) return;
    const bool working = isWorking();
    pending.mutate([&](std::vector<Pending>& messages) {
        for (Pending& message : messages) {
            if (!message.held) continue;
            message.held = false;
            message.queued = working;
        }
    });
    for (Pending& message : released) {
        message.held = false;
        message.queued = working;
    }
    chatSpawnDelivery(deliverAll(weak_from_this(), std::move(released)));
}

rt::Task<void> Chat::deliverAll(std::weak_ptr<Chat> weak, std::vector<Pending> messages) {
    // Each delivery is awaited before the next begins, which keeps the order. A message that fails
    // is marked inside deliver() and doesn't stop those after it.
    for (Pending& message : messages) {
        rt::Task<void> delivering = deliver(weak, std::move(message));
        co_await std::move(delivering);
    }
}

void Chat::markDelivered(const base::Uuid& id) {
    const auto& list = pending.peek();
    auto found = std::find_if(list.begin(), list.end(), [&](const Pending& message) { return message.id == id; });
    // The record may have left the list while the delivery was awaited, for instance once
    // reconcile() found it in the transcript, so a missing id is no error.
    if (found == list.end()) return;
    pending.mutate([&](std::vector<Pending>& messages) { messages[found - list.begin()].delivered = true; });
}

void Chat::hold(const base::Uuid& id) {
    const auto& list = pending.peek();
    auto found = std::find_if(list.begin(), list.end(), [&](const Pending& message) { return message.id == id; });
    if (found == list.end()) return;
    pending.mutate([&](std::vector<Pending>& messages) { messages[found - list.begin()].held = true; });
}

void Chat::fail(const base::Uuid& id, const std::string& message) {
    if (auto store = store_.lock()) store->scope()->log("chat.send.failed", message);
    const auto& list = pending.peek();
    auto found = std::find_if(list.begin(), list.end(), [&](const Pending& record) { return record.id == id; });
    if (found != list.end()) {
        pending.mutate([&](std::vector<Pending>& messages) { messages[found - list.begin()].failed = message; });
    }
    // Set even if the record is gone, so the person still learns of the failure.
    error.set(message);
}

// Takes one of three roads: a running session gets the text directly, an idle one with changed
// settings is stopped and started anew, and without a running session begin() starts one. The
// choice is made from one look at the chat before the first await.
rt::Task<void> Chat::deliver(std::weak_ptr<Chat> weak, Pending message) {
    std::shared_ptr<SessionsAccess> sessions;
    SessionID session;
    bool restart = false;
    bool running = false;
    {
        auto chat = weak.lock();
        auto store = chat ? chat->store_.lock() : nullptr;
        if (!chat || !store) co_return;
        sessions = store->scope()->sessions();
        session = SessionID(chat->id);
        const auto& records = store->meta.peek();
        auto record = records.find(chat->id);
        // The settings the session was started with, when recorded, are compared with the current
        // ones. Without such a record the chat's own flag decides.
        const bool changed = record != records.end() && record->second.running
                                 ? *record->second.running != chat->settings_.peek()
                                 : chat->changedSettings;
        const auto& current = chat->activity.peek();
        // Only an idle agent is restarted. One in the middle of a turn gets the message as it is,
        // and the new settings wait for a later send.
        restart = changed && current && current->state() == SessionActivity::State::idle;
        running = chat->isRunning();
    }

    if (running && !restart) {
        std::exception_ptr failure;
        try {
            rt::Task<void> sending = sessions->send(session, message.text);
            co_await std::move(sending);
        } catch (const rt::CancelledError&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        auto chat = weak.lock();
        if (!chat) co_return;
        if (failure) {
            if (chatWaitsOnPrompt(failure)) {
                chat->hold(message.id);
            } else {
                chat->fail(message.id, chatErrorText(failure));
            }
            co_return;
        }
        chat->markDelivered(message.id);
        const auto& current = chat->activity.peek();
        // Only an idle agent starts waiting for a reply, with the reply count noted so that
        // landed() can tell a new one. An agent that is working already has its turn shown.
        if (current && current->state() == SessionActivity::State::idle) {
            chat->awaiting.set(chat->now());
            chat->repliesAtSend = chat->replies();
            chat->pollIfNeeded();
        }
        co_return;
    }

    if (running) {
        sessions->stop(session);
        bool gone = false;
        // The stop is complete when the session has left the store's list, so that list is checked
        // at intervals, up to `stopChecks` times.
        for (int check = 0; check < stopChecks && !gone; ++check) {
            {
                auto chat = weak.lock();
                auto store = chat ? chat->store_.lock() : nullptr;
                if (!chat || !store) co_return;
                gone = !store->sessions.peek().contains(session);
            }
            if (!gone) co_await rt::sleep(MainThread::loop(), stopCheckInterval);
        }
        // The loop ends with a pause after its last check, so the list is looked at once more: a
        // session that left during that pause still counts as stopped.
        if (!gone) {
            auto chat = weak.lock();
            auto store = chat ? chat->store_.lock() : nullptr;
            if (!chat || !store) co_return;
            // Starting beside an agent that still writes the thread would leave two writers; the
            // changed settings wait for the next send.
            if (store->sessions.peek().contains(session)) {
                chat->fail(message.id, "The agent didn't stop, so it wasn't restarted with the new settings.");
                co_return;
            }
        }
    }
    rt::Task<void> starting = begin(weak, std::move(message));
    co_await std::move(starting);
}

// Starts an agent on this chat's id with the message as its first prompt. The checks that can
// refuse the start come before `starting` is set, so a refusal has no state to undo.
rt::Task<void> Chat::begin(std::weak_ptr<Chat> weak, Pending message) {
    std::shared_ptr<SessionsAccess> sessions;
    AgentStart start;
    std::size_t baseline = 0;
    int repliesBefore = 0;
    {
        auto chat = weak.lock();
        auto store = chat ? chat->store_.lock() : nullptr;
        if (!chat || !store) co_return;
        const auto& folder = chat->folder.peek();
        if (!folder) {
            chat->fail(message.id, "This thread's folder isn't known, so it can't be resumed here.");
            co_return;
        }
        std::error_code ignored;
        // The overload with an error code doesn't throw; a folder that can't be checked is treated
        // like a missing one.
        if (!std::filesystem::exists(*folder, ignored)) {
            chat->fail(message.id, "This thread's folder, " + *folder + ", no longer exists.");
            co_return;
        }
        // Set before pollIfNeeded(), as watchingLive() counts a start in progress as a reason to
        // poll. The entry and reply counts are taken here too, before the await lets the
        // transcript grow.
        chat->starting.set(true);
        baseline = chat->feed.entries.peek().size();
        repliesBefore = chat->replies();
        chat->pollIfNeeded();
        store->ensureMeta(chat->id, *folder, chat->settings_.peek());
        const ChatSettings settings = chat->settings_.peek();
        start = AgentStart{"claude", SessionID(chat->id), *folder, message.text, settings.model, std::nullopt,
                           settings.permissionMode, settings.effort};
        sessions = store->scope()->sessions();
    }

    std::exception_ptr failure;
    try {
        rt::Task<SessionID> launching = sessions->start(start);
        co_await std::move(launching);
    } catch (const rt::CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    auto chat = weak.lock();
    if (!chat) co_return;
    if (failure) {
        chat->starting.set(false);
        // An empty watch takes away the start as a reason to poll.
        chat->startup = StartupWatch();
        chat->fail(message.id, chatErrorText(failure));
        co_return;
    }
    const base::Date current = chat->now();
    chat->startup = StartupWatch{current, baseline};
    chat->markDelivered(message.id);
    chat->launchedAt = current;
    // Counted before the start: on a busy machine the agent may have answered and gone idle before
    // the start returned, and that reply ends the start as one that comes later would.
    chat->repliesAtSend = repliesBefore;
    // If the agent is already seen working, the launch is over and neither the flag nor its
    // time-out is needed.
    if (chat->isWorking()) {
        chat->starting.set(false);
        chat->launchedAt.reset();
    }
    // Called by hand because the reply may have arrived during the start, with no further feed
    // change to trigger it. With 5 replies before and 6 now, an idle agent ends the launch here.
    chat->landed();
    chat->changedSettings = false;
    // Records the settings the start was given, not the current ones. If the person changed them
    // while it ran, the next deliver() sees the difference. The three values were filled from the
    // settings above, so they can be dereferenced.
    const ChatSettings ran{*start.permissionMode, *start.model, *start.effort};
    if (auto store = chat->store_.lock()) store->setMeta(chat->id, [&](ChatMeta& meta) { meta.running = ran; });
    if (!chat->workingSince.peek()) chat->workingSince.set(current);
    // Asked again because the call before the start may have found no reason to poll, for example
    // with the page hidden, while the start watch is in place only now.
    chat->pollIfNeeded();
}

}  // namespace vexo::parley
