// The card store: loading and saving under the retention rule, adding and retiring cards, the deck
// queries, the published thread set and the host notices.

#include "Store/CardStore.h"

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

// Keeps the cards in one list, open ones first and closed ones after them by closing time, and
// derives thread counts and notices from it. Edits go through save(), which runs the edit,
// restores the order, drops surplus closed cards, stores the result and then publishes what
// changed. The counts are adjusted card by card, so publish() must learn of each touched or
// removed card. make() loads the cards and thread titles before the first publishing, which needs
// both.
constexpr std::string_view cardsKey = "cards";
constexpr std::string_view undeliveredKey = "undelivered";

// A card closed without an answer has no answeredAt from that, so it is ranked by its creation. An
// old card that goes stale can therefore land far down among the closed ones, where retention
// drops cards first.
Date closingTime(const Card& card) { return card.answeredAt.value_or(card.created); }

// Trailing slashes are cut first, so "/work/app/" gives "app"; a lone "/" is kept by the loop and
// gives an empty string.
std::string lastFolderComponent(const std::string& path) {
    std::string trimmedPath = path;
    while (trimmedPath.size() > 1 && trimmedPath.back() == '/') trimmedPath.pop_back();
    std::size_t slash = trimmedPath.rfind('/');
    return slash == std::string::npos ? trimmedPath : trimmedPath.substr(slash + 1);
}

bool isOpen(const Card& card) { return card.isOpen(); }
// Newest first. The strict comparison leaves cards with equal times in the order they had under
// the stable sort.
bool closedLater(const Card& a, const Card& b) { return closingTime(a) > closingTime(b); }

}  // namespace

base::Json toJSON(const CardStore::Undelivered& value) {
    return JSONObjectWriter()
        .field("thread", value.thread)
        .field("text", value.text)
        .optionalField("reply", value.reply)
        .finish();
}

// The field names must stay those toJSON writes, or messages stored by an earlier run can no
// longer be read.
void fromJSON(const base::Json& json, CardStore::Undelivered& out) {
    out.thread = decodeField<std::string>(json, "thread");
    out.text = decodeField<std::string>(json, "text");
    out.reply = decodeOptionalField<std::string>(json, "reply");
}

// Setup happens here rather than in the constructor because weak pointers to the store work only
// once a shared_ptr owns it.
std::shared_ptr<CardStore> CardStore::make(std::shared_ptr<PluginScope> scope) {
    auto store = std::make_shared<CardStore>(std::move(scope));
    store->load();
    store->threadsChanged();
    // Held weakly, so the registered callback does not keep the store alive.
    store->scope_->onThreadsChange([weak = std::weak_ptr<CardStore>(store)] {
        if (auto self = weak.lock()) self->threadsChanged();
    });
    // Comes after threadsChanged(), since the notices take their text from the thread titles.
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
    // Counts rather than a plain set, because a stored list may hold an id twice; the id is gone
    // only when its last card is.
    for (const Card& card : read.entries) ++ids_[card.id];
    cards_.set(std::move(read.entries));
    undelivered_ =
        scope_->storage()->value<std::map<std::string, Undelivered>>(std::string(undeliveredKey)).value_or(
            std::map<std::string, Undelivered>{});
}

// The edit runs at once, inside the mutation, so callers may pass indices they have just looked up
// and capture locals by reference.
void CardStore::save(const std::function<void(CardChanges& changes)>& edit) {
    std::vector<CardChanges::Changed> changed;
    CardTexts::Unchanged unchanged;
    cards_.mutate([&](std::vector<Card>& list) {
        CardChanges changes(list, ids_);
        edit(changes);
        // Read before retain(), which may reorder the list and forget which indices were touched.
        changed = changes.changed();
        retain(list, changes);
        // Read after retain(), because the encoder needs the stretches that are unchanged in the
        // final list.
        unchanged = changes.unchanged();
    });
    // Ids gather here across saves until an encoding succeeds, so a card from a failed save is
    // still rewritten later.
    for (const CardChanges::Changed& each : changed) rewrite_.insert(each.id);
    CardTexts::Encoded encoded = texts_.encode(cards_.peek(), rewrite_, unchanged);
    if (encoded.parts) {
        rewrite_.clear();
        scope_->storage()->setParts(std::move(*encoded.parts), std::string(cardsKey));
    } else {
        // The changed cards stay to be written again with the next save.
        scope_->log("storage.encode.failed",
                    "Kept the stored value of " + std::string(cardsKey) + ": " + *encoded.failure);
    }
    // Runs even when encoding failed: counts and notices follow the list in memory, not the stored
    // one.
    publish(changed);
}

// Brings the list back to its order and cuts the closed cards to keptClosed. While ordered_ is
// unset the whole list is checked; afterwards the untouched parts are known to be in order, so
// only the touched stretch is.
void CardStore::retain(std::vector<Card>& list, CardChanges& changes) {
    // One card either side of the touched stretch shows whether it sits in order between them.
    auto from = list.begin();
    auto to = list.end();
    if (ordered_) {
        // With 10 cards and index 4 changed, the touched stretch is 4 up to 5, and the check
        // covers indices 3 to 5. The maximum with 1 keeps a stretch starting at 0 from wrapping
        // below zero.
        from += static_cast<std::ptrdiff_t>(std::max<std::size_t>(changes.touchedFrom(), 1) - 1);
        to = list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), changes.touchedTo() + 1));
    }
    // The partition test must come first, since partition_point is meaningful only on a
    // partitioned range. The order among open cards is not tested; it is simply kept.
    bool inOrder = std::is_partitioned(from, to, isOpen) &&
                   std::is_sorted(std::partition_point(from, to, isOpen), to, closedLater);
    if (!inOrder) {
        // Answering the middle one of three open cards gives open, closed, open; the stable
        // partition moves the closed one behind without swapping the other two.
        std::stable_partition(list.begin(), list.end(), isOpen);
        std::stable_sort(std::partition_point(list.begin(), list.end(), isOpen), list.end(), closedLater);
        changes.reordered();
    }
    ordered_ = true;
    const auto closed = static_cast<std::size_t>(list.end() - std::partition_point(list.begin(), list.end(), isOpen));
    // Closed cards are newest first by now, so the last ones are those closed longest ago.
    if (closed > keptClosed) changes.dropLast(closed - keptClosed);
}

void CardStore::saveUndelivered() {
    // An absent key loads as an empty map, so removing it stores the same state.
    if (undelivered_.empty())
        scope_->storage()->remove(std::string(undeliveredKey));
    else
        scope_->storage()->set(undelivered_, std::string(undeliveredKey));
}

void CardStore::publishAll() {
    counted_.clear();
    threadCounts_.clear();
    // The result of count() can be ignored, as the thread set is published afterwards in any case.
    for (const Card& card : cards_.peek())
        count(card.id, card.isOpen() ? &card.thread : nullptr, card.kind == Card::Kind::proof);
    publishThreads();
    syncNotices();
}

void CardStore::publish(const std::vector<CardChanges::Changed>& changed) {
    // A card the save removed counts no more; one it kept is counted as it is now. The notices
    // change only with a card that has one or may take one.
    bool threads = false;
    std::set<std::string> notices;
    for (const CardChanges::Changed& card : changed) {
        // count() stands before the "or" so that it runs for each card; the other way round, the
        // first change would stop the counting.
        threads = count(card.id, card.thread ? &*card.thread : nullptr, card.proof) || threads;
        // A card that has just closed takes no notice any more but may still own one, which has to
        // be withdrawn.
        if (card.notice || std::ranges::any_of(notices_, [&](const auto& notice) { return notice.second == card.id; }))
            notices.insert(card.id);
    }
    if (threads) publishThreads();
    if (!notices.empty()) syncNotices(notices);
}

// Replaces what the id counted before with what it counts now; a null `thread` only takes the old
// count away. The result tells whether a thread gained its first open card that isn't a proof, or
// lost its last. With 2 open cards of which 1 is a proof, closing the other takes that number from
// 1 to 0 and returns true, while closing the proof returns false.
bool CardStore::count(const std::string& id, const std::string* thread, bool proof) {
    auto counted = counted_.find(id);
    if (counted != counted_.end() && thread && counted->second.thread == *thread && counted->second.proof == proof)
        return false;
    // Whether a thread's cards other than proofs came or went.
    bool changed = false;
    if (counted != counted_.end()) {
        // The entry exists, because counted_ and threadCounts_ are filled and emptied together.
        auto cards = threadCounts_.find(counted->second.thread);
        ThreadCount& was = cards->second;
        const std::size_t marking = was.open - was.proofs;
        --was.open;
        if (counted->second.proof) --was.proofs;
        changed = (marking > 0) != (was.open - was.proofs > 0);
        // Must follow the comparison above, as `was` refers into the entry erased here.
        if (was.open == 0) threadCounts_.erase(cards);
        counted_.erase(counted);
    }
    if (thread) {
        counted_.emplace(id, Counted{*thread, proof});
        ThreadCount& now = threadCounts_[*thread];
        const std::size_t marking = now.open - now.proofs;
        ++now.open;
        if (proof) ++now.proofs;
        // Keeps an earlier true: a card that moves between threads may change both of them.
        changed = (marking > 0) != (now.open - now.proofs > 0) || changed;
    }
    return changed;
}

// `proofs` adds the proofs to the others rather than selecting them: with 3 open cards of which 1
// is a proof, true gives 3 and false gives 2.
std::size_t CardStore::openCount(const std::string& thread, bool proofs) const {
    auto found = threadCounts_.find(thread);
    if (found == threadCounts_.end()) return 0;
    return proofs ? found->second.open : found->second.open - found->second.proofs;
}

// Threads whose open cards are all proofs are left out.
void CardStore::publishThreads() {
    std::set<std::string> threads;
    for (const auto& [thread, cards] : threadCounts_)
        if (cards.open > cards.proofs) threads.insert(threads.end(), thread);
    scope_->publishThreadsWithCards(std::move(threads));
}

// Withdraws notices no card calls for, then raises the new or changed ones. A thread has at most
// one notice for proofs and one for questions, so with several candidates the one latest in the
// list takes the key.
void CardStore::syncNotices(const std::set<std::string>& changed) {
    // The pointers lead into the card list, so the list must not change while this runs.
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
        // The same card under the same key is left alone unless this save touched it, in which
        // case its title may differ and the notice is raised again.
        if (known != notices_.end() && known->second == card->id && !changed.contains(card->id)) continue;
        notices_[key] = card->id;
        bool ask = card->kind == Card::Kind::ask;
        std::string body = threadTitle(card->thread).value_or(
            card->folder ? lastFolderComponent(*card->folder) : std::string("A thread"));
        // The callback carries a copy of the card, since it may run long after the pointer into
        // the list has gone bad.
        scope_->notify(key, ask ? card->title : "Done: " + card->title, std::move(body), ask, card->thread,
                       restored_, [weak = weak_from_this(), shown = *card] {
                           if (auto self = weak.lock()) self->showProjectPage(shown);
                       });
    }
    // Set after the loop, so the notices of the first sync still go out with the earlier value.
    restored_ = true;
}

void CardStore::add(Card card) {
    // Built first, because the card is moved into the list before the log line is written.
    std::string line = std::string(toString(card.kind)) + " " + std::string(toString(card.shape)) + " " + card.id +
                       " thread " + card.thread;
    // Only a proof or a card read from a screen retires others.
    const bool retires = card.kind == Card::Kind::proof || card.source == Card::Source::screen;
    save([&](CardChanges& changes) {
        const std::vector<Card>& list = changes.list();
        // A list in order stays so unless a card is retired.
        bool inOrder = ordered_;
        if (retires)
            for (std::size_t index = 0; index < list.size(); ++index) {
                // A new proof supersedes the thread's open proofs, and a new screen card makes its
                // open screen cards stale. Questions that came through the tool stay open beside
                // either.
                const Card& existing = list[index];
                if (existing.thread != card.thread || !existing.isOpen()) continue;
                Card::Status status;
                if (card.kind == Card::Kind::proof && existing.kind == Card::Kind::proof)
                    status = Card::Status::superseded;
                else if (card.source == Card::Source::screen && existing.source == Card::Source::screen)
                    status = Card::Status::stale;
                else
                    continue;
                changes.change(index).status = status;
                // The retired card now sits closed among the open ones, which rules out the binary
                // search below.
                inOrder = false;
            }
        // The id count spares the walk for a new id. The walk goes backwards, so an erasure does
        // not shift the cards still to be looked at.
        if (changes.holds(card.id))
            for (std::size_t index = list.size(); index-- > 0;)
                if (list[index].id == card.id) changes.erase(index);
        // An open card goes after the last open one, where the retention step would put it, so the
        // list stays in order.
        if (!card.isOpen()) return changes.insert(list.size(), std::move(card));
        // In order, the end of the open cards is found by bisection. Otherwise the last open card
        // is sought from the back, and base() is the place just after it: open, stale, open,
        // closed gives index 3, and a list with no open card gives 0.
        auto after = inOrder ? std::partition_point(list.begin(), list.end(), isOpen)
                             : std::find_if(list.rbegin(), list.rend(), isOpen).base();
        changes.insert(static_cast<std::size_t>(after - list.begin()), std::move(card));
    });
    scope_->log("review.add", line);
}

// An unknown id changes nothing and saves nothing. `answer` is used only with the answered status
// and dropped with others.
void CardStore::setStatus(const std::string& id, Card::Status status, std::optional<std::string> answer) {
    const std::vector<Card>& cards = cards_.peek();
    auto found = std::ranges::find(cards, id, &Card::id);
    if (found == cards.end()) return;
    const std::size_t index = static_cast<std::size_t>(found - cards.begin());
    save([&](CardChanges& changes) {
        Card& card = changes.change(index);
        card.status = status;
        // Other statuses leave answeredAt as it was, so a card going stale gets no closing time of
        // its own.
        if (status == Card::Status::answered) {
            card.answeredAt = now();
            card.answer = std::move(answer);
        }
    });
}

void CardStore::staleScreenCards(const std::string& thread) {
    auto goesStale = [&](const Card& card) {
        return card.thread == thread && card.source == Card::Source::screen && card.isOpen();
    };
    // Checked first, so that a thread without such cards costs no encoding or storage write.
    if (std::ranges::none_of(cards_.peek(), goesStale)) return;
    save([&](CardChanges& changes) {
        // Changing a status in place moves no card, so the indices hold through the loop; the
        // reordering follows in retain().
        for (std::size_t index = 0; index < changes.list().size(); ++index)
            if (goesStale(changes.list()[index])) changes.change(index).status = Card::Status::stale;
    });
}

void CardStore::dismiss(const std::string& id) { setStatus(id, Card::Status::stale); }

std::optional<Card> CardStore::card(const std::string& id) const {
    for (const Card& card : cards_.peek())
        if (card.id == id) return card;
    return std::nullopt;
}

// Returns copies, so a caller may change the store while going through them.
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
        // A card's own project decides alone; the folder counts only without one. For the project
        // "/work/app", the folder "/work/app/src" belongs, while "/work/application" shares the
        // prefix but has an "l" where the slash must be. The size is compared first, so the index
        // stays inside the string.
        bool belongs = card.project ? *card.project == project
                                    : card.folder && (*card.folder == project ||
                                                      (card.folder->starts_with(project) &&
                                                       card.folder->size() > project.size() &&
                                                       (*card.folder)[project.size()] == '/'));
        if (belongs) found.push_back(card);
    }
    std::stable_sort(found.begin(), found.end(), [](const Card& a, const Card& b) {
        // Cards that block an agent come first, and within each group the newest leads.
        if (a.blocking != b.blocking) return a.blocking;
        return a.created > b.created;
    });
    return found;
}

std::vector<Card> CardStore::waiting(const std::string& project) const { return open(project, false); }
std::vector<Card> CardStore::finished(const std::string& project) const { return open(project, true); }

// Having no folder, a folder outside the known projects, or the base project all give nothing.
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

bool CardStore::threadWorking(const std::string& thread) const { return workingThreads_.get().contains(thread); }

// Builds both collections anew, so a thread that is no longer listed loses its title and its
// working mark.
void CardStore::threadsChanged() {
    std::map<std::string, std::string> titles;
    std::set<std::string> working;
    for (const ThreadSummary& summary : scope_->threads()->all()) {
        // The first listing of a thread speaks for it, as for its title.
        if (!titles.try_emplace(summary.id, summary.title).second) continue;
        // A thread without a known activity counts as not working.
        if (summary.activity && summary.activity->state() == SessionActivity::State::working) working.insert(summary.id);
    }
    threadTitles_.set(std::move(titles));
    workingThreads_.set(std::move(working));
}

// Works from the card passed in without looking it up, so a notice still leads somewhere after its
// card has closed or left the list. A card without a project opens its thread instead.
void CardStore::showProjectPage(const Card& card) {
    if (card.project) {
        scope_->pages()->show("projects.project", "project/" + *card.project);
        return;
    }
    scope_->workspace()->openThread(card.thread, card.folder, threadTitle(card.thread), ThreadPlacement::automatic);
    scope_->pages()->show(std::string(PagesID::stage));
}

}  // namespace vexo::critique
