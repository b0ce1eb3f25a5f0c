// The card store: loading and saving under the retention rule, adding and retiring cards, the deck
// queries, the published thread set and the host notices.

#include "Store/CardStore.h"

#include "Store/CardIds.h"

#include "Kit/MainThread.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/PluginStorage.h"
#include "Kit/Projects.h"
#include "Kit/Threads.h"
#include "Kit/Workspace.h"

#include "Runtime/MainLoop.h"

#include <algorithm>

namespace vexo::critique {

namespace {

constexpr std::string_view cardsKey = "cards";
constexpr std::string_view undeliveredKey = "undelivered";

Date closingTime(const Card& card) { return card.answeredAt.value_or(card.created); }

std::string lastFolderComponent(const std::string& path) {
    std::string trimmedPath = path;
    while (trimmedPath.size() > 1 && trimmedPath.back() == '/') trimmedPath.pop_back();
    std::size_t slash = trimmedPath.rfind('/');
    return slash == std::string::npos ? trimmedPath : trimmedPath.substr(slash + 1);
}

// Whether the card puts its thread in the published set of threads with cards.
bool marksThread(const Card& card) { return card.isOpen() && card.kind != Card::Kind::proof; }

// Whether the card may have a host notice: an open proof, or an open question an agent waits on.
bool takesNotice(const Card& card) {
    return card.isOpen() && (card.kind == Card::Kind::proof ||
                             (card.kind == Card::Kind::ask && card.source == Card::Source::tool && card.blocking));
}

}  // namespace

base::Json toJSON(const CardStore::Undelivered& value) {
    return JSONObjectWriter()
        .field("thread", value.thread)
        .field("text", value.text)
        .optionalField("reply", value.reply)
        .finish();
}

void fromJSON(const base::Json& json, CardStore::Undelivered& out) {
    out.thread = decodeField<std::string>(json, "thread");
    out.text = decodeField<std::string>(json, "text");
    out.reply = decodeOptionalField<std::string>(json, "reply");
}

std::shared_ptr<CardStore> CardStore::make(std::shared_ptr<PluginScope> scope) {
    auto store = std::make_shared<CardStore>(std::move(scope));
    store->load();
    store->threadsChanged();
    store->scope_->onThreadsChange([weak = std::weak_ptr<CardStore>(store)] {
        if (auto self = weak.lock()) self->threadsChanged();
    });
    store->publishAll();
    return store;
}

CardStore::CardStore(std::shared_ptr<PluginScope> scope) : scope_(std::move(scope)) {}

Date CardStore::now() const { return MainThread::loop().clock().wallNow(); }

void CardStore::load() {
    // Card by card, so one unreadable card costs only itself; a damaged list is kept aside first
    // ("cards.unreadable", then ".2", ".3" ...), so the next save does not erase what could not be
    // read.
    StoredList<Card> read = scope_->storage()->list<Card>(std::string(cardsKey));
    if (read.keptAside) scope_->log("review.load", "kept unreadable cards under " + *read.keptAside);
    cards_.set(std::move(read.entries));
    undelivered_ =
        scope_->storage()->value<std::map<std::string, Undelivered>>(std::string(undeliveredKey)).value_or(
            std::map<std::string, Undelivered>{});
}

void CardStore::save(const std::function<void(std::vector<Card>& list, std::set<std::string>& changed)>& edit) {
    std::set<std::string> changed;
    cards_.mutate([&](std::vector<Card>& list) {
        edit(list, changed);
        // Cards are large: a list already in order, as it mostly is, is left as it is.
        auto isOpen = [](const Card& card) { return card.isOpen(); };
        auto closedLater = [](const Card& a, const Card& b) { return closingTime(a) > closingTime(b); };
        auto closed = std::is_partitioned(list.begin(), list.end(), isOpen)
                          ? std::partition_point(list.begin(), list.end(), isOpen)
                          : std::stable_partition(list.begin(), list.end(), isOpen);
        if (!std::is_sorted(closed, list.end(), closedLater)) std::stable_sort(closed, list.end(), closedLater);
        if (static_cast<std::size_t>(list.end() - closed) > keptClosed) list.erase(closed + keptClosed, list.end());
    });
    rewrite_.insert(changed.begin(), changed.end());
    CardTexts::Encoded encoded = texts_.encode(cards_.peek(), rewrite_);
    if (encoded.parts) {
        rewrite_.clear();
        scope_->storage()->setParts(std::move(*encoded.parts), std::string(cardsKey));
    } else {
        // The changed cards stay to be written again with the next save.
        scope_->log("storage.encode.failed",
                    "Kept the stored value of " + std::string(cardsKey) + ": " + *encoded.failure);
    }
    publish(changed);
}

void CardStore::saveUndelivered() {
    if (undelivered_.empty())
        scope_->storage()->remove(std::string(undeliveredKey));
    else
        scope_->storage()->set(undelivered_, std::string(undeliveredKey));
}

void CardStore::publishAll() {
    countedThread_.clear();
    threadCards_.clear();
    for (const Card& card : cards_.peek()) count(card.id, marksThread(card) ? &card.thread : nullptr);
    publishThreads();
    syncNotices();
}

void CardStore::publish(const std::set<std::string>& changed) {
    // A card the save removed counts no more; one it kept is counted as it is now. The notices
    // change only with a card that has one or may take one.
    bool threads = false;
    bool notices = std::ranges::any_of(notices_, [&](const auto& notice) { return changed.contains(notice.second); });
    std::set<std::string> kept;
    for (const Card& card : cards_.peek()) {
        if (!holdsId(changed, card.id)) continue;
        kept.insert(card.id);
        threads = count(card.id, marksThread(card) ? &card.thread : nullptr) || threads;
        notices = notices || takesNotice(card);
    }
    for (const std::string& id : changed)
        if (!kept.contains(id)) threads = count(id, nullptr) || threads;
    if (threads) publishThreads();
    if (notices) syncNotices();
}

bool CardStore::count(const std::string& id, const std::string* thread) {
    auto counted = countedThread_.find(id);
    if (counted != countedThread_.end() && thread && counted->second == *thread) return false;
    bool changed = false;
    if (counted != countedThread_.end()) {
        auto cards = threadCards_.find(counted->second);
        if (--cards->second == 0) {
            threadCards_.erase(cards);
            changed = true;
        }
        countedThread_.erase(counted);
    }
    if (thread) {
        countedThread_.emplace(id, *thread);
        changed = ++threadCards_[*thread] == 1 || changed;
    }
    return changed;
}

void CardStore::publishThreads() {
    std::set<std::string> threads;
    for (const auto& [thread, cards] : threadCards_) threads.insert(threads.end(), thread);
    scope_->publishThreadsWithCards(std::move(threads));
}

void CardStore::syncNotices() {
    std::map<std::string, const Card*> wanted;
    for (const Card& card : cards_.peek()) {
        if (!takesNotice(card)) continue;
        if (card.kind == Card::Kind::proof)
            wanted["proof-" + card.thread] = &card;
        else
            wanted["decision-" + card.thread] = &card;
    }
    for (auto it = notices_.begin(); it != notices_.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        scope_->withdraw(it->first);
        it = notices_.erase(it);
    }
    for (const auto& [key, card] : wanted) {
        auto known = notices_.find(key);
        if (known != notices_.end() && known->second == card->id) continue;
        notices_[key] = card->id;
        bool ask = card->kind == Card::Kind::ask;
        std::string body = threadTitle(card->thread).value_or(
            card->folder ? lastFolderComponent(*card->folder) : std::string("A thread"));
        scope_->notify(key, ask ? card->title : "Done: " + card->title, std::move(body), ask, card->thread,
                       restored_, [weak = weak_from_this(), shown = *card] {
                           if (auto self = weak.lock()) self->showProjectPage(shown);
                       });
    }
    restored_ = true;
}

void CardStore::add(Card card) {
    std::string line = std::string(toString(card.kind)) + " " + std::string(toString(card.shape)) + " " + card.id +
                       " thread " + card.thread;
    // Only a proof or a card read from a screen retires others.
    const bool retires = card.kind == Card::Kind::proof || card.source == Card::Source::screen;
    save([&](std::vector<Card>& list, std::set<std::string>& changed) {
        if (retires)
            for (Card& existing : list) {
                if (existing.thread != card.thread || !existing.isOpen()) continue;
                if (card.kind == Card::Kind::proof && existing.kind == Card::Kind::proof)
                    existing.status = Card::Status::superseded;
                else if (card.source == Card::Source::screen && existing.source == Card::Source::screen)
                    existing.status = Card::Status::stale;
                else
                    continue;
                changed.insert(existing.id);
            }
        std::erase_if(list, [&](const Card& existing) { return existing.id == card.id; });
        changed.insert(card.id);
        // An open card goes after the last open one, where the retention step would put it, so the
        // list stays in order.
        if (!card.isOpen()) return list.push_back(std::move(card));
        auto after = std::find_if(list.rbegin(), list.rend(), [](const Card& existing) { return existing.isOpen(); });
        list.insert(after.base(), std::move(card));
    });
    scope_->log("review.add", line);
}

void CardStore::setStatus(const std::string& id, Card::Status status, std::optional<std::string> answer) {
    const std::vector<Card>& cards = cards_.peek();
    auto found = std::ranges::find(cards, id, &Card::id);
    if (found == cards.end()) return;
    const std::size_t index = static_cast<std::size_t>(found - cards.begin());
    save([&](std::vector<Card>& list, std::set<std::string>& changed) {
        Card& card = list[index];
        card.status = status;
        if (status == Card::Status::answered) {
            card.answeredAt = now();
            card.answer = std::move(answer);
        }
        changed.insert(card.id);
    });
}

void CardStore::staleScreenCards(const std::string& thread) {
    auto goesStale = [&](const Card& card) {
        return card.thread == thread && card.source == Card::Source::screen && card.isOpen();
    };
    if (std::ranges::none_of(cards_.peek(), goesStale)) return;
    save([&](std::vector<Card>& list, std::set<std::string>& changed) {
        for (Card& card : list)
            if (goesStale(card)) {
                card.status = Card::Status::stale;
                changed.insert(card.id);
            }
    });
}

void CardStore::dismiss(const std::string& id) { setStatus(id, Card::Status::stale); }

std::optional<Card> CardStore::card(const std::string& id) const {
    for (const Card& card : cards_.peek())
        if (card.id == id) return card;
    return std::nullopt;
}

std::vector<Card> CardStore::openCards(const std::string& thread, Card::Source source) const {
    std::vector<Card> found;
    for (const Card& card : cards_.peek())
        if (card.thread == thread && card.source == source && card.isOpen()) found.push_back(card);
    return found;
}

std::vector<Card> CardStore::open(const std::string& project, bool proofs) const {
    std::vector<Card> found;
    for (const Card& card : cards_.get()) {
        if (!card.isOpen() || (card.kind == Card::Kind::proof) != proofs) continue;
        bool belongs = card.project ? *card.project == project
                                    : card.folder && (*card.folder == project ||
                                                      (card.folder->starts_with(project) &&
                                                       card.folder->size() > project.size() &&
                                                       (*card.folder)[project.size()] == '/'));
        if (belongs) found.push_back(card);
    }
    std::stable_sort(found.begin(), found.end(), [](const Card& a, const Card& b) {
        if (a.blocking != b.blocking) return a.blocking;
        return a.created > b.created;
    });
    return found;
}

std::vector<Card> CardStore::waiting(const std::string& project) const { return open(project, false); }
std::vector<Card> CardStore::finished(const std::string& project) const { return open(project, true); }

std::optional<std::string> CardStore::projectPath(const std::optional<std::string>& folder) const {
    if (!folder) return std::nullopt;
    std::optional<Project> project = scope_->projects()->project(folder);
    if (!project || project->isBase) return std::nullopt;
    return project->path;
}

std::optional<std::string> CardStore::threadTitle(const std::string& thread) const {
    const std::map<std::string, std::string>& titles = threadTitles_.get();
    auto found = titles.find(thread);
    if (found == titles.end()) return std::nullopt;
    return found->second;
}

void CardStore::threadsChanged() {
    std::map<std::string, std::string> titles;
    for (const ThreadSummary& summary : scope_->threads()->all()) titles.try_emplace(summary.id, summary.title);
    threadTitles_.set(std::move(titles));
}

void CardStore::showProjectPage(const Card& card) {
    if (card.project) {
        scope_->pages()->show("projects.project", "project/" + *card.project);
        return;
    }
    scope_->workspace()->openThread(card.thread, card.folder, threadTitle(card.thread), ThreadPlacement::automatic);
    scope_->pages()->show(std::string(PagesID::stage));
}

}  // namespace vexo::critique
