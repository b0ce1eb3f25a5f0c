// The thread model against its transcript: which pending messages it shows as seen, the reply
// that ends a wait, the tool call in progress, and the time-outs of waits that never resolve.

#include "Chat/Chat.h"

#include "Screen/LiveScreen.h"
#include "Store/ChatStore.h"

#include "Kit/MainThread.h"

#include "Base/Graphemes.h"
#include "Base/TextCase.h"

#include <algorithm>
#include <unordered_map>

namespace vexo::parley {
namespace {

// The user entries' texts reduced for matching, each made once per pass over the pending messages.
using ChatEntryWords = std::unordered_map<std::size_t, std::string>;

// The first entry after the message's baseline that it matches and no earlier message took.
bool chatFindsMatch(const Pending& message, const transcripts::Entries& entries, std::set<std::string>& used,
                    ChatEntryWords& words) {
    // Each transcript entry can vouch for one message only. If "yes" was sent twice and the
    // transcript has one "yes", the first message takes that entry and the second stays pending.
    // The reduced texts are kept in `words`, so several messages don't reduce the same entry
    // again.
    const std::string mine = Pending::words(message.text);
    for (std::size_t index = message.baseline; index < entries.size(); ++index) {
        const transcripts::Entry& entry = entries[index];
        const auto* user = entry.user();
        if (!user || used.contains(entry.id)) continue;
        auto known = words.find(index);
        if (known == words.end()) known = words.emplace(index, Pending::words(user->text)).first;
        if (!Pending::wordsMatch(mine, known->second, !user->images.empty())) continue;
        used.insert(entry.id);
        return true;
    }
    return false;
}

}  // namespace

// Drops the pending messages that the transcript accounts for. Held and failed ones stay without
// being matched, so they can't use up an entry that belongs to a delivered message.
void Chat::reconcile() {
    if (pending.peek().empty()) return;
    const transcripts::Entries& entries = feed.entries.peek();
    std::set<std::string> used;
    ChatEntryWords words;
    const bool idle = activity.peek() && activity.peek()->state() == SessionActivity::State::idle;
    const base::Date current = now();
    std::vector<Pending> staying;
    for (const Pending& message : pending.peek()) {
        if (message.held || message.failed) {
            staying.push_back(message);
            continue;
        }
        if (chatFindsMatch(message, entries, used, words)) continue;
        // The agent answered and is idle: the message was read though its text did not match.
        if (idle && entries.size() >= message.baseline + 2 && current - message.sent > readAfter) continue;
        staying.push_back(message);
    }
    pending.set(std::move(staying));
}

// Matches as reconcile() does, but against the entries given and without changing the list. The
// rule for an idle agent isn't applied, so a message whose text never matched is still returned.
std::vector<Pending> Chat::unsent(const transcripts::Entries& entries) const {
    std::vector<Pending> result;
    std::set<std::string> used;
    ChatEntryWords words;
    for (const Pending& message : pending.get()) {
        if (message.held || message.failed || !chatFindsMatch(message, entries, used, words)) result.push_back(message);
    }
    return result;
}

std::optional<std::string> Chat::lastSent() const {
    // A pending message is newer than what the transcript holds, so it comes first; otherwise the
    // latest user entry is used.
    if (!pending.get().empty()) return pending.get().back().text;
    const transcripts::Entries& entries = feed.entries.get();
    for (std::size_t index = entries.size(); index-- > 0;) {
        if (const auto* user = entries[index].user()) return user->text;
    }
    return std::nullopt;
}

void Chat::observeFeed() {
    // The subscription is stored in the chat itself, so its callback holds a weak pointer; a
    // strong one would keep the chat alive through its own member.
    std::weak_ptr<Chat> weak = weak_from_this();
    feedObservation_ = feed.version.onChange([weak] {
        auto chat = weak.lock();
        if (!chat || chat->feedChangePosted_) return;
        // Changes that come before the handling runs are folded into it.
        chat->feedChangePosted_ = true;
        MainThread::loop().post([weak] {
            if (auto chat = weak.lock()) chat->feedChanged();
        });
    });
}

void Chat::feedChanged() {
    // Cleared before the work, so a change that comes during it posts another pass instead of
    // being lost.
    feedChangePosted_ = false;
    reconcile();
    adoptModel();
    landed();
    if (auto store = store_.lock()) store->updateTitle();
}

// Ends the wait for a reply once the agent isn't working and the transcript holds more replies
// than at the send. With 4 noted, a fifth ends it. Both conditions count, since a reply can be
// written while the turn still goes on.
void Chat::landed() {
    if ((awaiting.peek() || launchedAt) && !isWorking() && repliesAtSend < replies()) {
        awaiting.set(std::nullopt);
        if (launchedAt) {
            launchedAt.reset();
            starting.set(false);
        }
    }
    const auto& turn = live.peek();
    // The live text gives way once its reply is in the transcript or a tool runs, so it isn't
    // shown twice. The base and the thinking state are kept.
    if (turn && turn->text && (turn->base < replies() || runningTool())) {
        live.set(LiveTurn{std::nullopt, turn->base, turn->thinking});
    }
}

bool Chat::watchingLive() const {
    auto store = store_.lock();
    if (!store || !store->pageShown.get() || store->route.get().threadID() != id) return false;
    return isWorking() || awaiting.get() || starting.get();
}

// Called by poll() after each read. Without these limits a reply or start that never comes would
// keep `awaiting` or `starting` set, and with the page open the polling would go on.
void Chat::expire() {
    const base::Date current = now();
    if (awaiting.peek() && current - *awaiting.peek() > awaitingTimeout) awaiting.set(std::nullopt);
    if (launchedAt && current - *launchedAt > launchTimeout) {
        launchedAt.reset();
        starting.set(false);
    }
}

int Chat::replies() const {
    const transcripts::Entries& entries = feed.entries.get();
    return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                          [](const transcripts::Entry& entry) { return entry.assistant() != nullptr; }));
}

std::optional<transcripts::Tool> Chat::runningTool() const {
    if (!isWorking()) return std::nullopt;
    const transcripts::Entries& entries = feed.entries.get();
    for (std::size_t index = entries.size(); index-- > 0;) {
        const transcripts::Entry& entry = entries[index];
        // Events are skipped, and the first other entry from the end decides. An unfinished tool
        // call followed by an event is still running; one followed by a reply isn't.
        if (entry.event()) continue;
        const auto* tool = entry.tool();
        if (tool && !tool->result) return *tool;
        return std::nullopt;
    }
    return std::nullopt;
}

// Builds the live reply from successive screens, each of which may show only part of it.
// `liveLines` gathers the text, `liveHead` is its first line and `liveBase` the reply count when
// it began.
void Chat::follow(std::string_view screen) {
    auto parsed = LiveScreen::parse(screen);
    if (!parsed) return;
    liveWidth = parsed->width;
    const auto& turn = live.peek();
    if (parsed->lines.empty()) {
        // A screen without reply lines doesn't wipe text already shown; the kept lines go only
        // when no text is up.
        if (!turn || !turn->text) {
            liveLines.clear();
            liveHead.reset();
        }
    } else if (parsed->startsHere) {
        // A different first line means a new reply, which gets a new base. The same line keeps the
        // old one, so a finished reply still drawn on the screen doesn't pass for a new one.
        if (liveHead != parsed->lines.front()) {
            liveHead = parsed->lines.front();
            liveBase = replies();
        }
        liveLines = parsed->lines;
    } else if (!liveLines.empty()) {
        // A screen that does not continue the kept lines leaves them.
        if (auto merged = LiveScreen::merge(liveLines, parsed->lines)) liveLines = std::move(*merged);
    } else if (!liveHead) {
        // Watching began in the middle of a reply, so the first visible line stands in for its
        // start.
        liveHead = parsed->lines.front();
        liveBase = replies();
        liveLines = parsed->lines;
    }

    std::optional<std::string> text;
    // With a base of 3, text is shown while there are 3 replies and hidden at 4. The last check
    // catches a reply that was already in the transcript when its base was taken.
    if (!liveLines.empty() && liveBase >= replies() && !runningTool() && !inTranscript(liveLines)) {
        std::string written = LiveScreen::markdown(liveLines, liveWidth);
        if (!base::isBlank(written)) text = std::move(written);
    }
    LiveTurn next{std::move(text), liveBase, parsed->thinking()};
    live.set(std::move(next));
}

bool Chat::inTranscript(const std::vector<std::string>& lines) const {
    std::string joined;
    for (std::size_t index = 0; index < std::min<std::size_t>(4, lines.size()); ++index) {
        if (index > 0) joined += ' ';
        joined += lines[index];
    }
    const std::string squashed = squash(joined);
    // Compares the opening of the reply, at most 48 graphemes from its first four lines, with the
    // latest assistant entry only. The key is a view into `squashed`, which must outlive it.
    const std::string_view key = base::graphemePrefix(squashed, 48);
    // Short keys are too common to tell a reply apart.
    if (base::graphemeCount(key) <= 11) return false;
    const transcripts::Entries& entries = feed.entries.get();
    for (std::size_t index = entries.size(); index-- > 0;) {
        if (const auto* reply = entries[index].assistant()) return squash(reply->text).find(key) != std::string::npos;
    }
    return false;
}

}  // namespace vexo::parley
