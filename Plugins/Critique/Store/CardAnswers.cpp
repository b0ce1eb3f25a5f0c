// Answering cards: messages for the agents' threads, key presses in their terminals after the
// prompt on screen is checked, marking proofs done, and opening what a card points to.

#include "Harvest/PromptSignature.h"
#include "MediaFile.h"
#include "Store/CardStore.h"

#include "Kit/Drafts.h"
#include "Kit/MainThread.h"
#include "Kit/Opening.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/Sessions.h"
#include "Kit/Workspace.h"

#include "Base/Process.h"

#include "Runtime/Background.h"
#include "Runtime/Cancellation.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Sleep.h"

#include <algorithm>
#include <filesystem>

namespace vexo::critique {

namespace {

std::string quotedTitle(const Card& card) { return "\"" + card.title + "\""; }

// The session, or nothing when there is none; `unavailable` when the host cannot list sessions now.
struct SessionLookup {
    std::optional<SessionInfo> session;
    bool unavailable = false;
};

SessionLookup lookUpSession(SessionsAccess& sessions, const std::string& thread) {
    try {
        return {sessions.session(SessionID(thread)), false};
    } catch (const SessionError&) {
        return {std::nullopt, true};
    }
}

// Waits at a prompt of its own, or cannot be asked: either way the message waits.
bool mustWait(const SessionLookup& lookup) {
    return lookup.unavailable ||
           (lookup.session && lookup.session->activity.state() == SessionActivity::State::blocked);
}

// Lets the session take key presses again when the press ends, however it ends.
struct PressingRelease {
    std::set<std::string>* pressing;
    std::string thread;
    ~PressingRelease() { pressing->erase(thread); }
};

}  // namespace

void CardStore::setError(const std::string& id, std::optional<std::string> text) {
    std::map<std::string, std::string> errors = errors_.peek();
    if (text)
        errors[id] = std::move(*text);
    else
        errors.erase(id);
    errors_.set(std::move(errors));
}

void CardStore::reopen(const std::string& id) {
    const std::vector<Card>& cards = cards_.peek();
    auto found = std::ranges::find(cards, id, &Card::id);
    if (found == cards.end()) return;
    const std::size_t index = static_cast<std::size_t>(found - cards.begin());
    save([&](CardChanges& changes) {
        Card& card = changes.change(index);
        card.status = Card::Status::open;
        card.answeredAt.reset();
        card.answer.reset();
    });
}

void CardStore::pick(const Card& card, const Option& option, std::optional<std::string> text) {
    if (card.source == Card::Source::screen) {
        press(card, {.option = option.number,
                     .then = option.freeText ? text : std::nullopt,
                     .answer = text ? option.label + ": " + *text : option.label});
        return;
    }
    std::string message = "Answer to your ask " + quotedTitle(card) + ": " + option.label;
    if (text && !text->empty()) message += ". " + *text;
    setStatus(card.id, Card::Status::answered, text ? option.label + ": " + *text : option.label);
    queue(card, std::move(message), std::nullopt);
}

void CardStore::reply(const Card& card, const std::string& text) {
    std::string reply = trimmed(text);
    if (reply.empty()) return;
    if (card.source == Card::Source::screen) {
        auto freeText = std::find_if(card.body.options.begin(), card.body.options.end(),
                                     [](const Option& option) { return option.freeText; });
        if (freeText != card.body.options.end()) {
            pick(card, *freeText, reply);
        } else if (card.shape == Card::Shape::permission && !card.body.options.empty()) {
            press(card, {.option = std::nullopt, .then = reply, .answer = "No: " + reply});
        } else {
            scope_->task([self = shared_from_this(), card, reply] { return typeReply(self, card, reply); });
        }
        return;
    }
    std::string message = (card.kind == Card::Kind::proof ? "About " : "Reply to your ask ") + quotedTitle(card) +
                          ": " + reply;
    setStatus(card.id, Card::Status::answered, reply);
    queue(card, std::move(message), reply);
}

rt::Task<void> CardStore::typeReply(std::shared_ptr<CardStore> self, Card card, std::string text) {
    std::optional<std::string> failure;
    try {
        rt::Task<void> typing = self->scope_->sessions()->sendForcing(SessionID(card.thread), text);
        co_await std::move(typing);
    } catch (const rt::CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        self->setError(card.id, std::move(failure));
        co_return;
    }
    self->setStatus(card.id, Card::Status::answered, text);
}

void CardStore::press(const Card& card, Press press) {
    // One press at a time per terminal, and only for a card still open: a second pick of the same
    // card, or of another card of that terminal, would answer whatever prompt comes next.
    std::optional<Card> current = this->card(card.id);
    if (!current || !current->isOpen() || pressing_.contains(card.thread)) return;
    pressing_.insert(card.thread);
    scope_->task([self = shared_from_this(), card = *current, press = std::move(press)] {
        return runPress(self, card, press);
    });
}

rt::Task<void> CardStore::runPress(std::shared_ptr<CardStore> self, Card card, Press press) {
    PressingRelease release{&self->pressing_, card.thread};
    std::shared_ptr<SessionsAccess> sessions = self->scope_->sessions();
    SessionID id(card.thread);

    // The screen is read right before the keys, and they go only to the prompt the card shows.
    std::optional<std::int64_t> highlighted = card.body.selected;
    if (card.signature) {
        rt::Task<std::optional<std::string>> reading = sessions->screen(id);
        std::optional<std::string> screen = co_await std::move(reading);
        std::optional<ScreenPrompt> prompt = screen ? readPrompt(*screen) : std::nullopt;
        if (!prompt || !showsCard(*prompt, card)) {
            self->setError(card.id, std::string(promptChanged));
            self->setStatus(card.id, Card::Status::stale);
            co_return;
        }
        highlighted.reset();
        for (const ScreenPrompt::Option& option : prompt->options)
            if (option.selected) {
                highlighted = option.number;
                break;
            }
    }

    std::vector<std::string> keys;
    if (press.option) {
        keys.push_back(std::to_string(*press.option));
    } else {
        std::int64_t last = card.body.options.back().number;
        for (std::int64_t at = highlighted.value_or(1); at < last; ++at) keys.push_back("down");
        keys.push_back("tab");
    }

    std::optional<std::string> failure;
    try {
        rt::Task<void> pressing = sessions->keys(id, keys);
        co_await std::move(pressing);
        if (press.then && !press.then->empty()) {
            co_await rt::sleep(MainThread::loop(), std::chrono::milliseconds(400));
            rt::Task<void> typing = sessions->sendForcing(id, *press.then);
            co_await std::move(typing);
        }
    } catch (const rt::CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        self->setError(card.id, std::move(failure));
        co_return;
    }
    self->setError(card.id, std::nullopt);
    self->setStatus(card.id, Card::Status::answered, press.answer);
    std::string line = card.id + " keys";
    for (const std::string& key : keys) line += " " + key;
    self->scope_->log("review.answer", line);
}

void CardStore::queue(const Card& card, std::string message, std::optional<std::string> reply) {
    undelivered_[card.id] = {card.thread, std::move(message), std::move(reply)};
    saveUndelivered();
    send(card.id);
}

void CardStore::sessionsChanged() {
    sessionsListed_ = true;
    std::vector<std::string> ids;
    for (const auto& [id, entry] : undelivered_) ids.push_back(id);
    for (const std::string& id : ids) send(id);
}

void CardStore::send(const std::string& id) {
    auto found = undelivered_.find(id);
    if (found == undelivered_.end() || delivering_.contains(id)) return;
    if (mustWait(lookUpSession(*scope_->sessions(), found->second.thread))) return;
    delivering_.insert(id);
    scope_->task([self = shared_from_this(), id, entry = found->second] { return deliver(self, id, entry); });
}

rt::Task<void> CardStore::deliver(std::shared_ptr<CardStore> self, std::string id, Undelivered entry) {
    std::shared_ptr<SessionsAccess> sessions = self->scope_->sessions();
    SessionID thread(entry.thread);
    std::optional<std::string> failure;
    try {
        if (sessions->session(thread)) {
            rt::Task<void> sending = sessions->send(thread, entry.text);
            co_await std::move(sending);
        } else {
            std::optional<Card> card = self->card(id);
            if (!card || !card->folder) throw SessionError::failed("the thread's folder isn't known");
            AgentStart start{.agent = card->agent, .thread = thread, .folder = *card->folder, .prompt = entry.text};
            rt::Task<SessionID> starting = sessions->start(std::move(start));
            co_await std::move(starting);
        }
    } catch (const rt::CancelledError&) {
        self->delivering_.erase(id);  // the message stays stored and goes with the next start
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    self->delivering_.erase(id);

    if (!failure) {
        self->undelivered_.erase(id);
        self->saveUndelivered();
        self->setError(id, std::nullopt);
        self->scope_->log("review.deliver", id + " to " + entry.thread);
        co_return;
    }
    // Refused because the session stopped at a prompt meanwhile: it waits for the next change.
    if (mustWait(lookUpSession(*sessions, entry.thread))) co_return;

    // A failure for good: the card is open again, so the answer is not lost behind "answered".
    self->undelivered_.erase(id);
    self->saveUndelivered();
    self->reopen(id);
    if (entry.reply) {
        Draft draft;
        draft.text = *entry.reply;
        draft.mode = "reply";
        Drafts::shared()->set(draft, Drafts::reply("card:" + id));
    }
    self->setError(id, "Couldn't send it: " + *failure);
    self->scope_->log("review.deliver.failed", id + ": " + *failure);
}

void CardStore::markDone(const Card& card) { setStatus(card.id, Card::Status::answered, "Done"); }

void CardStore::markAllDone(const std::string& project) {
    std::vector<Card> done = finished(project);
    if (done.empty()) return;
    save([&](CardChanges& changes) {
        for (const Card& each : done)
            for (std::size_t index = 0; index < changes.list().size(); ++index)
                if (changes.list()[index].id == each.id) {
                    Card& card = changes.change(index);
                    card.status = Card::Status::answered;
                    card.answeredAt = now();
                    card.answer = "Done";
                    break;
                }
    });
}

void CardStore::openThread(const Card& card) {
    scope_->workspace()->openThread(card.thread, card.folder, threadTitle(card.thread), ThreadPlacement::automatic);
    scope_->pages()->show(std::string(PagesID::stage));
}

void CardStore::openFile(const std::string& path) {
    if (!mediaKind(path)) {
        scope_->log("review.open.refused", path + " isn't a picture or a video");
        return;
    }
    scope_->pages()->show(std::string(PagesID::stage));
    URL url = URL::fileURL(path);
    if (!scope_->workspace()->open(url, TabPlacement::splitRight)) openWithDefaultApplication(url);
}

void CardStore::openURL(const std::string& text) {
    std::optional<URL> url = TryTarget::webURL(text);
    if (!url) return;
    scope_->pages()->show(std::string(PagesID::stage));
    if (!scope_->workspace()->open(*url, TabPlacement::splitRight)) openWithDefaultApplication(*url);
}

void CardStore::open(const TryTarget& target) {
    if (const auto* web = std::get_if<TryTarget::Web>(&target.value)) {
        openWithDefaultApplication(web->url);
        return;
    }
    const std::string& name = std::get<TryTarget::Instance>(target.value).name;
    if (!TryTarget::instanceInstalled(name)) {
        scope_->log("review.try.failed", name + ": not installed");
        return;
    }
    scope_->task([self = shared_from_this(), name] { return launchInstance(self, name); });
}

rt::Task<void> CardStore::launchInstance(std::shared_ptr<CardStore> self, std::string name) {
    // setsid -f leaves the instance in a session of its own and returns at once, so the instance
    // outlives this process and nothing here waits for it. The instance keeps its data beside its
    // application, never in this workbench's folder. Started with --open, it shows its workbench;
    // when it runs already, the copy started here finds it on its data folder, opens the running
    // one's workbench and leaves, so no second instance runs.
    base::Environment environment = base::inheritedEnvironment();
    environment["VEXO_INSTANCE"] = name;
    environment["VEXO_HOME"] = TryTarget::instanceApp(name).parent_path().string();
    base::RunRequest request;
    request.command = {"/usr/bin/setsid", {"-f", TryTarget::instanceProgram(name).string(), "--open"}, std::nullopt,
                       std::move(environment)};
    request.timeout = std::chrono::seconds(10);
    auto launching = rt::background([request] { return base::runProcess(request); });
    base::RunResult result = co_await std::move(launching);
    if (!result.started || result.status != 0)
        self->scope_->log("review.try.failed",
                          name + ": " + result.launchError.value_or("the launch failed: " + result.errorText()));
}

}  // namespace vexo::critique
