#pragma once

// The review plug-in's one store of cards: it keeps the list in the plug-in's storage under the
// retention rule, retires what a new card replaces, answers the deck's queries, publishes the
// threads that carry cards, keeps one host notice per thread and kind, and answers cards: messages
// typed into the agent's thread (kept under "undelivered" until they arrive) or key presses in its
// terminal after the prompt on screen is checked. Made once per activation and held through
// std::shared_ptr; tasks hold it strongly while they run. Main thread.

#include "Card.h"
#include "Presentation.h"
#include "Store/CardChanges.h"
#include "Store/CardTexts.h"

#include "Kit/Forward.h"
#include "Kit/StoredParts.h"

#include "Runtime/Observable.h"
#include "Runtime/Task.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexo::critique {

class CardStore : public std::enable_shared_from_this<CardStore> {
public:
    // A message for an agent's thread that waits to be delivered.
    struct Undelivered {
        std::string thread;
        std::string text;
        // A free reply's own text, put back in the card's draft when delivery fails for good.
        std::optional<std::string> reply;

        friend bool operator==(const Undelivered&, const Undelivered&) = default;
    };
    static constexpr std::string_view promptChanged = "The prompt changed. Open the thread to answer it.";

    static constexpr std::size_t keptClosed = 200;

    // Loads the stored cards and waiting messages, publishes and posts the restored notices
    // without alerts.
    static std::shared_ptr<CardStore> make(std::shared_ptr<PluginScope> scope);
    explicit CardStore(std::shared_ptr<PluginScope> scope);

    const rt::Observable<std::vector<Card>>& cards() const { return cards_; }
    const rt::Observable<std::map<std::string, std::string>>& errors() const { return errors_; }
    const std::map<std::string, Undelivered>& undelivered() const { return undelivered_; }
    const std::shared_ptr<PluginScope>& scope() const { return scope_; }

    void add(Card card);
    void setStatus(const std::string& id, Card::Status status, std::optional<std::string> answer = std::nullopt);
    void staleScreenCards(const std::string& thread);
    void dismiss(const std::string& id);
    std::optional<Card> card(const std::string& id) const;
    std::vector<Card> openCards(const std::string& thread, Card::Source source) const;
    // How many open cards the thread has, its open proofs counted or not.
    std::size_t openCount(const std::string& thread, bool proofs) const;
    std::vector<Card> waiting(const std::string& project) const;
    std::vector<Card> finished(const std::string& project) const;
    std::optional<std::string> projectPath(const std::optional<std::string>& folder) const;
    // The title the host's thread list gives the thread (possibly empty); a view that reads it is
    // drawn again when the list changes.
    std::optional<std::string> threadTitle(const std::string& thread) const;
    // Whether the thread list says a session is working on the thread now; drawn again as above.
    bool threadWorking(const std::string& thread) const;
    // Takes the thread list's titles and activities again.
    void threadsChanged();
    void showProjectPage(const Card& card);

    // Answers (CardAnswers.cpp).
    void pick(const Card& card, const Option& option, std::optional<std::string> text = std::nullopt);
    void reply(const Card& card, const std::string& text);
    void markDone(const Card& card);
    void markAllDone(const std::string& project);
    void openThread(const Card& card);
    // Only pictures and videos open; anything else is refused and logged.
    void openFile(const std::string& path);
    void openURL(const std::string& text);
    // A web address opens in the browser; a dev instance's program starts detached to show its
    // workbench (the running copy's, when one runs on the instance's data folder).
    void open(const TryTarget& target);
    // Retries every waiting message; the first call also marks the host's session list as known.
    void sessionsChanged();
    // Whether a session list has arrived since activation.
    bool sessionsListed() const { return sessionsListed_; }

private:
    // How a key answer chooses: an option's number, or the walk to the refusal and its text field.
    struct Press {
        std::optional<std::int64_t> option;
        std::optional<std::string> then;
        std::string answer;
    };

    void load();
    // Changes the list in place through `edit`, which makes every change through the changes it
    // is given; then keeps the list under the retention rule, stores it, publishes. The cards are
    // never copied, and those the changes left alone are not looked at: a change costs what it
    // touches, not the whole list.
    void save(const std::function<void(CardChanges& changes)>& edit);
    // Keeps the list in order: the open cards first, then the closed ones, the last closed first,
    // at most `keptClosed` of them. A list in order before the changes can be out of order only
    // where they touched it, so only there is it looked at.
    void retain(std::vector<Card>& list, CardChanges& changes);
    void saveUndelivered();
    // Counts every open card, publishes the thread set and posts the notices.
    void publishAll();
    // The same after a save, from the cards it changed alone: the thread set is published when it
    // changed, and the notices are looked at again when a changed card has or may take one.
    void publish(const std::vector<CardChanges::Changed>& changed);
    // Records the thread the card is open in now (none: it is closed or gone) and whether it is a
    // proof; whether the published set of threads changed.
    bool count(const std::string& id, const std::string* thread, bool proof);
    void publishThreads();
    // Posts the notices the cards want and withdraws the others; a notice already posted is posted
    // again only when its card is among `changed` (a card replaced under its id shows what it is now).
    void syncNotices(const std::set<std::string>& changed = {});
    std::vector<Card> open(const std::string& project, bool proofs) const;
    void setError(const std::string& id, std::optional<std::string> text);
    void queue(const Card& card, std::string message, std::optional<std::string> reply);
    void send(const std::string& id);
    void press(const Card& card, Press press);
    void reopen(const std::string& id);
    // Tasks take the store by value: it lives until they end.
    static rt::Task<void> runPress(std::shared_ptr<CardStore> self, Card card, Press press);
    static rt::Task<void> deliver(std::shared_ptr<CardStore> self, std::string id, Undelivered entry);
    static rt::Task<void> typeReply(std::shared_ptr<CardStore> self, Card card, std::string text);
    static rt::Task<void> launchInstance(std::shared_ptr<CardStore> self, std::string name);
    Date now() const;

    std::shared_ptr<PluginScope> scope_;
    rt::Observable<std::vector<Card>> cards_;
    rt::Observable<std::map<std::string, std::string>> errors_;
    // The listed threads' titles by thread id, the first listing of an id winning.
    rt::Observable<std::map<std::string, std::string>> threadTitles_;
    rt::Observable<std::set<std::string>> workingThreads_;
    std::map<std::string, Undelivered> undelivered_;
    std::set<std::string> delivering_;  // card ids whose message is in flight
    std::set<std::string> pressing_;    // sessions whose keys are in flight
    std::map<std::string, std::string> notices_;
    // The cards' texts as last stored, and the ids of the cards added or changed since.
    CardTexts texts_;
    std::set<std::string> rewrite_;
    // The thread of each open card and whether it is a proof, under the card's id, and how many
    // open cards and proofs each thread has: a save counts again only the cards it changed. A
    // thread with open cards other than proofs is in the published set.
    struct Counted {
        std::string thread;
        bool proof = false;
    };
    struct ThreadCount {
        std::size_t open = 0;
        std::size_t proofs = 0;
    };
    std::map<std::string, Counted> counted_;
    std::map<std::string, ThreadCount> threadCounts_;
    // How many cards the list holds under each id.
    std::unordered_map<std::string, std::size_t> ids_;
    // Whether the list is in the retention rule's order (not yet when just loaded).
    bool ordered_ = false;
    bool restored_ = false;
    bool sessionsListed_ = false;
};

base::Json toJSON(const CardStore::Undelivered& value);
void fromJSON(const base::Json& json, CardStore::Undelivered& out);

}  // namespace vexo::critique
