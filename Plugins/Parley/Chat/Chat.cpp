// The thread model: construction, the merge of the host's session list, derived values and the
// settings' after-change step.

#include "Chat/Chat.h"

#include "Store/ChatStore.h"

#include "Transcripts/Lines.h"

#include "Kit/MainThread.h"

#include "Base/TextCase.h"

#include <algorithm>

namespace vexo::parley {

// Keeps a thread's model in step with the host's session list, the transcript feed and the stored
// record. `make` constructs the chat and then merges the session, observes the feed and adopts its
// model; these steps come after construction because a weak pointer to the chat can't be had
// inside the constructor. `sessionsChanged` repeats the merge and starts or ends the waits that
// depend on activity. Settings changes pass through `setSettings`, which stores them unless they
// were adopted from the transcript. The remaining methods derive their answers from this state on
// each call.
std::shared_ptr<Chat> Chat::make(std::string id, std::optional<std::string> folder, std::optional<std::string> agent,
                                 const std::shared_ptr<ChatStore>& store) {
    auto chat = std::make_shared<Chat>(Key{}, std::move(id), std::move(folder), std::move(agent), store);
    chat->sessionsChanged();
    if (chat->isRunning()) {
        chat->startup = StartupWatch{chat->now(), chat->feed.entries.peek().size()};
        chat->pollIfNeeded();
    }
    chat->observeFeed();
    chat->adoptModel();
    return chat;
}

Chat::Chat(Key, std::string id, std::optional<std::string> folder, std::optional<std::string> agent,
           const std::shared_ptr<ChatStore>& store)
    : id(std::move(id)),
      folder(folder),
      feed(MainThread::loop(), this->id, folder, std::move(agent)),
      store_(store) {
    std::optional<ChatMeta> meta;
    if (store) {
        // Uses `this->id`, since the parameter of the same name has been moved from. The feed can
        // use the member too because `id` is declared before it.
        auto found = store->meta.peek().find(this->id);
        if (found != store->meta.peek().end()) meta = found->second;
    }
    // The thread's own settings win, then the store's defaults, then the built-in ones. Setting
    // the field directly skips `afterSettingsChange`, so loading writes nothing back.
    settings_.set(meta ? meta->settings : store ? store->settings() : ChatSettings());
    if (meta && meta->stopped) stopped.set(std::set<std::string>(meta->stopped->begin(), meta->stopped->end()));
}

Chat::~Chat() = default;

base::Date Chat::now() const { return MainThread::loop().clock().wallNow(); }

// The feed holds its own copy of the folder, so both must change together.
void Chat::setFolder(const std::string& value) {
    folder.set(value);
    feed.folder = value;
}

// Runs in two parts: the block for a changed activity handles transitions once, while the steps
// around it run on every merge and must bear repeating.
void Chat::sessionsChanged() {
    auto store = store_.lock();
    if (!store) return;
    const auto& sessions = store->sessions.peek();
    auto session = sessions.find(SessionID(id));
    std::optional<SessionActivity> next;
    if (session != sessions.end()) next = session->second.activity;

    // A known folder is never replaced here; only `moved` does that. The session's folder is
    // preferred to the one in the store's item.
    if (!folder.peek()) {
        std::optional<std::string> found = session != sessions.end() ? session->second.folder : std::nullopt;
        if (!found) {
            if (auto item = store->item(id)) found = item->folder;
        }
        if (found) setFolder(*found);
    }

    if (next != activity.peek()) {
        std::optional<SessionActivity> previous = activity.peek();
        activity.set(next);
        using State = SessionActivity::State;
        auto state = next ? std::optional(next->state()) : std::nullopt;
        // The start survives a block: a turn that begins at 0 s, blocks at 20 s and resumes at 30
        // s still counts from 0. Any state other than working or blocked clears it.
        if (state == State::working && !workingSince.peek()) {
            workingSince.set(now());
        } else if (state != State::working && state != State::blocked) {
            workingSince.set(std::nullopt);
        }
        // `next` can be dereferenced here, since `state` equals blocked only when there is a
        // session.
        if (state == State::working || (state == State::blocked && next->kind() == "trust")) {
            awaiting.set(std::nullopt);
            if (starting.peek() && launchedAt) {
                starting.set(false);
                launchedAt.reset();
            }
        }
        // The live turn belongs to a working agent, so its lines, head and published value are
        // dropped together.
        if (state != State::working) {
            liveLines.clear();
            liveHead.reset();
            live.set(std::nullopt);
        }
        // A session missing from the list is treated like one that ended.
        if (!state || state == State::ended) {
            awaiting.set(std::nullopt);
            if (launchedAt) {
                starting.set(false);
                launchedAt.reset();
            }
        }
        // Only leaving the blocked state releases held messages; a change from one kind of block
        // to another doesn't.
        if (previous && previous->state() == State::blocked && state != State::blocked) {
            waiting.set(std::nullopt);
            flushHeld();
        }
    }

    // Outside the transition block, so it also applies when a thread without a session is merged
    // again and its activity hasn't changed.
    if (!next || next->state() == SessionActivity::State::ended) {
        waiting.set(std::nullopt);
        startup = StartupWatch();
    }
    pollIfNeeded();
    reconcile();
}

void Chat::moved(const std::string& to) { setFolder(to); }

void Chat::stop() {
    if (polling_) polling_->cancel();
    polling_.reset();
    feedObservation_ = {};
    feed.stop();
}

// Matches anywhere in the name regardless of case, so "Claude-Opus-X" gives "opus". The first
// match in the order of `ChatSettings::models` wins, and an unmatched name is returned with its
// case intact.
std::string Chat::modelAlias(const std::string& model) {
    std::string lowered = base::lowercased(model);
    for (const auto& choice : ChatSettings::models) {
        if (lowered.find(choice.id) != std::string::npos) return std::string(choice.id);
    }
    return model;
}

void Chat::adoptModel() {
    const auto& model = feed.model.peek();
    if (!model) return;
    std::string alias = modelAlias(*model);
    // A person's pick outranks the transcript until the transcript catches up. After picking
    // "opus", a transcript still on "sonnet" changes nothing; once it reports "opus" the pick is
    // cleared, and later changes are adopted again.
    if (pickedModel) {
        if (*pickedModel == alias) pickedModel.reset();
        return;
    }
    if (settings_.peek().model == alias) return;
    // Makes `afterSettingsChange` return early, so an adopted model doesn't become the store's
    // default, count as a pick or set `changedSettings`. The thread's record gets only the model,
    // below.
    adopting_ = true;
    ChatSettings next = settings_.peek();
    next.model = alias;
    setSettings(std::move(next));
    adopting_ = false;
    if (auto store = store_.lock()) store->setMeta(id, [&](ChatMeta& meta) { meta.settings.model = alias; });
}

void Chat::setSettings(ChatSettings next) {
    // Copied before the set, because the follow-up compares the old model with the new one.
    ChatSettings old = settings_.peek();
    if (settings_.set(std::move(next))) afterSettingsChange(old);
}

void Chat::afterSettingsChange(const ChatSettings& old) {
    auto store = store_.lock();
    if (adopting_ || !store) return;
    const ChatSettings current = settings_.peek();
    // Changing another setting leaves `pickedModel` alone, so the model keeps following the
    // transcript.
    if (current.model != old.model) pickedModel = current.model;
    if (folder.peek()) store->ensureMeta(id, *folder.peek(), std::nullopt);
    store->setMeta(id, [&](ChatMeta& meta) { meta.settings = current; });
    store->setSettings(current);
    changedSettings = true;
}

bool Chat::isRunning() const {
    const auto& value = activity.get();
    return value && value->state() != SessionActivity::State::ended;
}

bool Chat::isWorking() const {
    const auto& value = activity.get();
    return value && value->state() == SessionActivity::State::working;
}

// A prompt waiting for an answer hides the working line whatever else is true. The "trust" block
// is the one block that counts as work.
bool Chat::showsWorking() const {
    if (waiting.get()) return false;
    const auto& value = activity.get();
    bool trust = value && value->state() == SessionActivity::State::blocked && value->kind() == "trust";
    return isWorking() || starting.get() || awaiting.get() || trust;
}

// Wider than `showsWorking` in that any block, waiting prompt or held message counts, but
// `awaiting` alone doesn't.
bool Chat::isBusy() const {
    if (waiting.get() || starting.get()) return true;
    const auto& value = activity.get();
    if (value && (value->state() == SessionActivity::State::blocked || value->state() == SessionActivity::State::working)) {
        return true;
    }
    const auto& messages = pending.get();
    return std::any_of(messages.begin(), messages.end(), [](const Pending& message) { return message.held; });
}

// Tries the stored title, the transcript's own, the store's item and last the first line of the
// first user message that has text, limited to 60.
std::optional<std::string> Chat::title() const {
    auto store = store_.lock();
    if (store) {
        const auto& records = store->meta.get();
        auto found = records.find(id);
        if (found != records.end() && found->second.title) return found->second.title;
    }
    if (const auto& own = feed.title.get()) return own;
    if (store) {
        if (auto item = store->item(id)) return item->title;
    }
    for (const transcripts::Entry& entry : feed.entries.get()) {
        if (const auto* user = entry.user(); user && !user->text.empty()) {
            return transcripts::Lines::firstLine(user->text, 60);
        }
    }
    return std::nullopt;
}

std::vector<std::string> Chat::outputs() const {
    static constexpr std::string_view writers[] = {"Write", "Edit", "MultiEdit", "NotebookEdit"};
    std::vector<std::string> paths;
    // The views point into the feed's entries, not into `paths`, whose strings move when the
    // vector grows.
    std::set<std::string_view> seen;
    for (const transcripts::Entry& entry : feed.entries.get()) {
        const auto* tool = entry.tool();
        if (!tool || !tool->path || tool->failed) continue;
        if (std::find(std::begin(writers), std::end(writers), tool->name) == std::end(writers)) continue;
        if (seen.insert(*tool->path).second) paths.push_back(*tool->path);
    }
    return paths;
}

std::vector<std::string> Chat::attachments() const {
    auto store = store_.lock();
    if (!store) return {};
    const auto& records = store->meta.get();
    auto found = records.find(id);
    return found == records.end() ? std::vector<std::string>() : found->second.attachments;
}

}  // namespace vexo::parley
