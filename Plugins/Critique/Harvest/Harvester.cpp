// The prompt harvester: poll loops over blocked agent sessions and the screen cards they make.

#include "Harvest/Harvester.h"

#include "Harvest/PromptSignature.h"
#include "Harvest/Transcript.h"
#include "Store/CardStore.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/Threads.h"

#include "Base/Uuid.h"

#include "Runtime/MainLoop.h"
#include "Runtime/Sleep.h"

#include <algorithm>
#include <set>

namespace vexo::critique {

namespace {

// A block of kind "trust" is treated as no block here: it starts no loop, and moving into it ends
// a running one.
bool isPolledBlock(const SessionActivity& activity) {
    return activity.state() == SessionActivity::State::blocked && activity.kind() != "trust";
}

}  // namespace

Harvester::Harvester(std::shared_ptr<CardStore> store) : store_(std::move(store)) {}

std::string Harvester::signature(const transcripts::ScreenPrompt& prompt) { return promptSignature(prompt); }

// Compares each agent session with what was last recorded: a block gets a poll loop, and a change
// to anything else cancels the loop and makes the session's screen cards stale. Sessions gone from
// the list are treated the same way and forgotten.
void Harvester::update(const std::vector<SessionInfo>& sessions) {
    std::set<SessionID> listed;
    for (const SessionInfo& session : sessions) listed.insert(session.id);
    for (const SessionInfo& session : sessions) {
        if (!session.agent) continue;
        std::optional<SessionActivity> before;
        if (auto known = last_.find(session.id); known != last_.end()) before = known->second;
        // Recorded before a loop is started, because the loop looks here on each pass to see
        // whether the session is still blocked.
        last_.insert_or_assign(session.id, session.activity);
        if (isPolledBlock(session.activity)) {
            // One loop per session. A repeated update for the same block leaves the running loop
            // alone, and a changed kind needs no restart since the loop reads it anew on each
            // pass.
            if (!polls_.contains(session.id)) poll(session);
            continue;
        }
        // A session seen for the first time has no earlier activity and so nothing to end.
        // Unchanged activity is skipped too.
        if (before && *before != session.activity) {
            cancel(session.id);
            store_->staleScreenCards(session.id.rawValue);
        }
    }
    for (auto it = last_.begin(); it != last_.end();) {
        if (listed.contains(it->first)) {
            ++it;
            continue;
        }
        // The id is copied out first, because erasing the entry destroys the key that the two
        // calls below still need.
        SessionID gone = it->first;
        it = last_.erase(it);
        cancel(gone);
        store_->staleScreenCards(gone.rawValue);
    }
    store_->sessionsChanged();
}

// Ends the loops only; the cards already made stay as they are.
void Harvester::stop() {
    for (auto& [id, poll] : polls_) poll.cancel.cancel();
    polls_.clear();
}

// The entry goes at once, without waiting for the loop to notice its token, so a new loop can
// start for the session right away.
void Harvester::cancel(const SessionID& id) {
    auto found = polls_.find(id);
    if (found == polls_.end()) return;
    found->second.cancel.cancel();
    polls_.erase(found);
}

// The serial tells loops of one session apart: if loop 1 is cancelled and loop 2 started, loop 1
// finds serial 2 in the entry and leaves it. The loop holds the harvester weakly, which requires
// it to be owned by a shared pointer.
void Harvester::poll(const SessionInfo& session) {
    Poll& entry = polls_[session.id];
    entry.serial = ++serials_;
    rt::spawn(MainThread::loop(), loop(weak_from_this(), session, entry.serial), entry.cancel.token(),
              [](std::exception_ptr) {});
}

// Polls about once a second until the session is no longer blocked, the token is cancelled or the
// harvester is gone. Parameters are taken by value because the coroutine outlives the call that
// started it.
rt::Task<void> Harvester::loop(std::weak_ptr<Harvester> weak, SessionInfo session, std::uint64_t serial) {
    // A finishing loop removes only its own entry: a newer loop for the session may have started.
    auto finish = [&] {
        if (auto self = weak.lock())
            if (auto found = self->polls_.find(session.id); found != self->polls_.end() && found->second.serial == serial)
                self->polls_.erase(found);
    };
    int passes = 0;
    std::optional<std::string> lastIdentity;
    while (true) {
        rt::CancellationToken token = co_await rt::currentToken();
        if (token.isCancelled()) co_return;
        std::shared_ptr<Harvester> self = weak.lock();
        if (!self) co_return;
        auto recorded = self->last_.find(session.id);
        if (recorded == self->last_.end() || recorded->second.state() != SessionActivity::State::blocked) {
            finish();
            co_return;
        }
        // Copied before the wait: the entry in `last_` may be replaced or erased while the screen
        // is being read.
        std::optional<std::string> kind = recorded->second.kind();
        std::shared_ptr<SessionsAccess> sessions = self->store_->scope()->sessions();
        // Given up during the read and the sleep, so that a waiting loop doesn't keep the
        // harvester alive.
        self.reset();

        std::optional<std::string> screen;
        try {
            rt::Task<std::optional<std::string>> reading = sessions->screen(session.id);
            screen = co_await std::move(reading);
        } catch (const SessionError&) {
            // a terminal that cannot be read now counts as no screen; the next pass reads again
        }
        // Everything is checked again after the wait. A loop cancelled meanwhile must not add a
        // card, since the session's screen cards may just have been made stale.
        self = weak.lock();
        if (!self) co_return;
        if (token.isCancelled()) co_return;
        if (screen) {
            std::optional<ScreenPrompt> prompt =
                session.agent == "claude" ? readPrompt(*screen) : std::optional<ScreenPrompt>();
            // A readable prompt makes a card at once. Otherwise passes 0 to 2 go by, giving a
            // half-drawn prompt time to complete, and the fourth pass, some three seconds in,
            // falls back to the terminal's end. Agents other than "claude" always take that way.
            if (prompt || passes >= 3) {
                // The fixed "tail" makes one note for an unreadable screen, however much its text
                // changes. A prompt still on screen keeps its identity and adds nothing, while a
                // different one adds a new card.
                std::string identity = prompt ? promptIdentity(*prompt) : std::string("tail");
                if (identity != lastIdentity) self->make(session, kind, prompt, *screen);
                lastIdentity = std::move(identity);
            }
        }
        self.reset();
        ++passes;
        co_await rt::sleep(MainThread::loop(), std::chrono::seconds(1));
    }
}

// Fills the card from the session, then from the prompt on screen, and for "claude" lets the
// pending entry of the transcript refine it. Without a prompt it ends early with a note.
void Harvester::make(const SessionInfo& session, const std::optional<std::string>& kind,
                     const std::optional<ScreenPrompt>& prompt, const std::string& screen) {
    std::shared_ptr<PluginScope> scope = store_->scope();
    Card card;
    card.thread = session.id.rawValue;
    card.agent = session.agent.value_or("claude");
    card.folder = session.folder;
    // A session that reports no folder borrows the one of its thread; the project below is derived
    // from it.
    if (!card.folder)
        for (const ThreadSummary& summary : scope->threads()->all())
            if (summary.id == card.thread) {
                card.folder = summary.folder;
                break;
            }
    card.project = store_->projectPath(card.folder);
    // The random eight hex digits keep cards of the same thread apart, as one session can raise
    // several prompts.
    card.id = "screen-" + card.thread + "-" + base::Uuid::random().toLowercaseString().substr(0, 8);
    card.source = Card::Source::screen;
    card.blocking = true;
    card.status = Card::Status::open;
    card.created = MainThread::loop().clock().wallNow();
    card.kind = Card::Kind::ask;
    card.shape = Card::Shape::note;

    if (!prompt) {
        card.kind = Card::Kind::note;
        card.title = kind == "permission" ? "Asking for permission" : "Waiting for you";
        card.context = "VEXO couldn't read the prompt, so here's the end of its terminal.";
        card.body.text = ScreenPrompt::tail(screen, 14);
        card.body.textIsTerminal = true;
        store_->add(std::move(card));
        return;
    }

    std::optional<Transcript::Pending> pending;
    if (card.agent == "claude") pending = Transcript::pending(card.thread, card.folder);

    card.signature = promptSignature(*prompt);
    for (const ScreenPrompt::Option& option : prompt->options)
        if (option.selected) {
            card.body.selected = option.number;
            break;
        }
    bool anyFreeText = false;
    for (const ScreenPrompt::Option& option : prompt->options) {
        // Tested before the skip below, so a free-text option that is left out of the list still
        // allows a typed answer. The others keep their screen numbers, even where that leaves a
        // gap.
        anyFreeText = anyFreeText || option.isFreeText();
        if (option.label.starts_with("Chat about this")) continue;
        card.body.options.push_back(
            {option.number, option.label, option.detail, std::nullopt, std::nullopt, false, option.isFreeText()});
    }
    card.body.allowsOther = anyFreeText || prompt->amendable;

    const auto* plan = pending ? std::get_if<Transcript::Plan>(&*pending) : nullptr;
    // A pending plan in the transcript decides the shape, whatever kind the prompt on screen has.
    if (plan) {
        card.shape = Card::Shape::plan;
        card.title = "Approve the plan";
        card.context = prompt->question;
        card.body.plan = plan->text;
    } else if (prompt->kind == ScreenPrompt::Kind::permission) {
        card.shape = Card::Shape::permission;
        card.title = prompt->question.value_or("Allow this?");
        // Joins the title and the detail lines that aren't empty with dots: a title "A" with
        // details "b", "" and "c" gives "A · b · c".
        std::string context = prompt->title;
        for (const std::string& line : prompt->detail)
            if (!line.empty()) context += " \u00B7 " + line;
        card.context = context;
        card.body.command = prompt->code;
        card.body.detail = prompt->detail;
    } else {
        card.shape = Card::Shape::choice;
        card.title = prompt->question.value_or(prompt->title);
        // Without a question the title is already the card's title, so the context stays empty
        // instead of repeating it.
        if (prompt->question) card.context = prompt->title;
        if (prompt->kind == ScreenPrompt::Kind::question) {
            card.body.question = prompt->question;
            const auto* questions = pending ? std::get_if<std::vector<Transcript::Question>>(&*pending) : nullptr;
            const Transcript::Question* chosen = nullptr;
            if (questions) {
                for (const Transcript::Question& question : *questions)
                    if (prompt->question && question.question == *prompt->question) {
                        chosen = &question;
                        break;
                    }
                // With no exact match a lone question is taken to be the one on screen. Among
                // several, none is guessed and the card keeps the screen's wording.
                if (!chosen && questions->size() == 1) chosen = &questions->front();
            }
            if (chosen) {
                card.title = chosen->question;
                card.context = chosen->header;
                // Options are paired by exact label. One without a partner keeps what the screen
                // gave, and a partner without a description leaves the screen's detail in place.
                for (Option& option : card.body.options) {
                    auto match = std::find_if(chosen->options.begin(), chosen->options.end(),
                                              [&](const Transcript::QOption& q) { return q.label == option.label; });
                    if (match == chosen->options.end()) continue;
                    if (match->description) option.detail = match->description;
                    option.preview = match->preview;
                }
            }
        }
    }
    store_->add(std::move(card));
}

}  // namespace vexo::critique
