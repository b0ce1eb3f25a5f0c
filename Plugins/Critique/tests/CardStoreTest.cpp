// The card store: retention, what a new card retires, the deck, notices, and reading what is stored.

#include "CritiqueFixture.h"

#include "Kit/Notify.h"

#include "Testing/FakeNotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>

namespace vexo::critique {
namespace {

using namespace std::chrono_literals;

// Tests seed host->storage first if they need stored cards, then call make() to build the store.
// After restart() they go through the store member again instead of the reference make() gave
// them.
struct CardStoreTest : ::testing::Test, testing::CritiqueFixture {
    // Keeps the list's order, so comparing the result checks the sequence as well as the
    // membership.
    std::vector<std::string> ids(const std::vector<Card>& cards) {
        std::vector<std::string> list;
        for (const Card& card : cards) list.push_back(card.id);
        return list;
    }
    // The store's notices carry the prefix "review." in the inbox, and the inbox is shared by the
    // whole process. Tests that look here therefore use thread names of their own, such as nt1 or
    // st1.
    bool noticed(const std::string& id) {
        for (const Inbox::Item& item : Inbox::shared()->items())
            if (item.id == "review." + id) return true;
        return false;
    }
};

TEST_F(CardStoreTest, KeepsOpenCardsAndTheNewest200Closed) {
    std::vector<Card> answered;
    for (int i = 0; i < 250; ++i) {
        Card done = card("a" + std::to_string(i), "t" + std::to_string(i));
        done.status = Card::Status::answered;
        // Each card is answered one second after the one before, so a249 is the newest and a0 the
        // oldest.
        done.answeredAt = now() + std::chrono::seconds(i);
        answered.push_back(done);
    }
    // The stored order says nothing about age, so the order expected below can come only from
    // answeredAt. The fixed seed makes a failure repeatable.
    std::shuffle(answered.begin(), answered.end(), std::mt19937(7));
    host->storage[{"review", "cards"}] = encodeJSON(answered);
    CardStore& cards = make();
    EXPECT_EQ(cards.cards().peek().size(), 250u) << "loading applies no retention";
    // Adding is what applies the limit. The restart that follows shows that the shortened list was
    // also stored, not just held in memory.
    for (int i = 0; i < 3; ++i) cards.add(card("open" + std::to_string(i), "u"));
    restart();
    const std::vector<Card>& kept = store->cards().peek();
    // 3 open cards and 200 closed ones. Open cards come first in the order they were added, then
    // closed cards from newest to oldest: a249 down to a50 is 200 cards, and a49 to a0 are
    // dropped.
    ASSERT_EQ(kept.size(), 203u);
    EXPECT_EQ(kept[0].id, "open0");
    EXPECT_EQ(kept[2].id, "open2");
    EXPECT_EQ(kept[3].id, "a249");
    EXPECT_EQ(kept.back().id, "a50");
}

// All cards share thread t, because a new card retires older ones of its own thread. A proof
// closes the earlier proof as superseded, a screen card closes the earlier screen card as stale,
// and the tool's ask is left open by both.
TEST_F(CardStoreTest, ProofsSupersedeProofsAndScreenCardsStaleScreenCards) {
    CardStore& cards = make();
    cards.add(card("proof-1", "t", Card::Kind::proof));
    cards.add(card("ask-1", "t"));
    cards.add(card("screen-1", "t", Card::Kind::ask, Card::Source::screen));
    cards.add(card("proof-2", "t", Card::Kind::proof));
    cards.add(card("screen-2", "t", Card::Kind::ask, Card::Source::screen));
    // The same id again replaces the card. It must not count as an older screen card and be made
    // stale by its own replacement.
    cards.add(card("screen-2", "t", Card::Kind::ask, Card::Source::screen));
    EXPECT_EQ(cards.card("proof-1")->status, Card::Status::superseded);
    EXPECT_EQ(cards.card("screen-1")->status, Card::Status::stale);
    EXPECT_EQ(cards.card("ask-1")->status, Card::Status::open);
    EXPECT_EQ(cards.card("screen-2")->status, Card::Status::open);
    EXPECT_EQ(ids(cards.openCards("t", Card::Source::screen)), std::vector<std::string>{"screen-2"});
    EXPECT_EQ(host->logLines.back().message, "ask choice screen-2 thread t");
}

TEST_F(CardStoreTest, DeckMembershipAndOrder) {
    CardStore& cards = make();
    Card early = card("early", "a");
    early.blocking = true;
    cards.add(early);
    loop.clock->advance(1s);
    cards.add(card("late", "b"));
    Card sub = card("sub", "c");
    // Without a project the card is placed by its folder, and /w/app/sub lies inside /w/app.
    sub.project.reset();
    sub.folder = "/w/app/sub";
    cards.add(sub);
    Card near = card("near", "d");
    near.project.reset();
    // /w/appx begins with the same letters as /w/app but is not inside it. A plain prefix
    // comparison would wrongly let this card into the deck.
    near.folder = "/w/appx";
    cards.add(near);
    cards.add(card("proof", "e", Card::Kind::proof));
    EXPECT_EQ(ids(cards.waiting("/w/app")), (std::vector<std::string>{"early", "late", "sub"}));
    EXPECT_EQ(ids(cards.finished("/w/app")), std::vector<std::string>{"proof"});
    cards.markAllDone("/w/app");
    // Marking everything done records the answer "Done" on the proof, yet sends no message to its
    // thread.
    EXPECT_EQ(cards.card("proof")->answer, "Done");
    EXPECT_TRUE(sessions.sent.empty());
    // This set is not limited to one project, so thread d is in it although its card is in no deck
    // above. Thread e had just a proof, which does not count here.
    EXPECT_EQ(scope->threadsWithCards(), (std::set<std::string>{"a", "b", "c", "d"}));
}

TEST_F(CardStoreTest, NoticesForProofsAndBlockingToolAsksOnly) {
    CardStore& cards = make();
    Card decision = card("ask-d", "nt1");
    decision.blocking = true;
    cards.add(decision);
    cards.add(card("ask-n", "nt2"));
    cards.add(card("proof-p", "nt3", Card::Kind::proof));
    EXPECT_TRUE(noticed("decision-nt1"));
    EXPECT_FALSE(noticed("decision-nt2"));
    EXPECT_TRUE(noticed("proof-nt3"));
    // Same id and thread with a new title: the notice already shown has to take the new title.
    Card replaced = card("proof-p", "nt3", Card::Kind::proof);
    replaced.title = "Second try";
    cards.add(replaced);
    // Gives an empty string when no item has the id, so a vanished notice fails the comparison
    // instead of stopping the test.
    auto titleOf = [](const std::string& id) {
        for (const Inbox::Item& item : Inbox::shared()->items())
            if (item.id == id) return item.title;
        return std::string();
    };
    EXPECT_EQ(titleOf("review.proof-nt3"), "Done: Second try") << "a card replaced under its id";
    cards.markDone(*cards.card("proof-p"));
    EXPECT_FALSE(noticed("proof-nt3"));
    // A restart posts the still-wanted notice again.
    Inbox::shared()->remove("review.decision-nt1");
    // The notice was taken out of the inbox by hand just before, so finding it again proves that
    // the new store posted it from the stored card.
    restart();
    EXPECT_TRUE(noticed("decision-nt1"));
}

TEST_F(CardStoreTest, NoticesRestoredAtStartRaiseNoSystemNotification) {
    auto center = std::make_shared<vexo::testing::FakeNotificationCenter>();
    NotificationRelay::shared()->setCenter(center);
    Card decision = card("ask-s", "st1");
    decision.blocking = true;
    make().add(decision);
    // The notification reaches the center through the loop, so the loop has to run before anything
    // is counted.
    loop.loop.runUntilIdle();
    ASSERT_EQ(center->added.size(), 1u);
    EXPECT_EQ(center->added[0].id, "review.decision-st1");
    restart();
    loop.loop.runUntilIdle();
    EXPECT_TRUE(noticed("decision-st1"));
    // The inbox item is back after the restart, but the count stays at 1 because the person was
    // already told about this card.
    EXPECT_EQ(center->added.size(), 1u);
    // A card added after the restart must still raise a notification. The silence covers the
    // restored cards alone.
    Card later = card("ask-l", "st2");
    later.blocking = true;
    store->add(later);
    loop.loop.runUntilIdle();
    EXPECT_EQ(center->added.size(), 2u);
    // The relay is shared by the process, so the fake is detached here; later tests would
    // otherwise keep posting to it.
    NotificationRelay::shared()->setCenter(nullptr);
}

TEST_F(CardStoreTest, ThreadsWithCardsAndNoticesFollowEveryChange) {
    // A save publishes from the cards it changed alone; after any mix of changes that must match
    // what the whole list gives. Ids repeat (a card replaced, perhaps in another thread) and the
    // closed cards pass the retention limit. The inbox is shared: earlier tests' notices go first.
    std::vector<std::string> earlier;
    // The ids are copied first because removing items while walking the inbox's own list would
    // change it underfoot.
    for (const Inbox::Item& item : Inbox::shared()->items()) earlier.push_back(item.id);
    for (const std::string& id : earlier) Inbox::shared()->remove(id);
    CardStore& cards = make();
    // Works out the expected threads, counts and notices from the whole list by the plain rules,
    // then compares them with what the store keeps up to date change by change. It reads through
    // the store member, so it still works after the restart.
    auto expectFollowed = [&](const std::string& step) {
        SCOPED_TRACE(step);
        std::set<std::string> threads;
        std::map<std::string, std::string> wanted;
        std::map<std::string, std::pair<std::size_t, std::size_t>> open;  // cards and proofs by thread
        for (const Card& each : store->cards().peek()) {
            if (!each.isOpen()) continue;
            ++open[each.thread].first;
            if (each.kind == Card::Kind::proof) ++open[each.thread].second;
            // A thread has at most one proof notice. The entry is overwritten as the list is
            // walked, so with several open proofs in one thread the last in list order gives the
            // title; the decision notices below work the same way.
            if (each.kind == Card::Kind::proof) wanted["review.proof-" + each.thread] = "Done: " + each.title;
            else threads.insert(each.thread);
            if (each.kind == Card::Kind::ask && each.source == Card::Source::tool && each.blocking)
                wanted["review.decision-" + each.thread] = each.title;
        }
        EXPECT_EQ(scope->threadsWithCards(), threads);
        for (int thread = 0; thread < 5; ++thread) {
            // A thread without open cards gets a fresh pair of zeros from the map, so the counts
            // are also checked for threads that have nothing open.
            auto [cards, proofs] = open["t" + std::to_string(thread)];
            // The second argument says whether proofs are counted. With three open cards, one of
            // them a proof, the results are 3 and 2.
            EXPECT_EQ(store->openCount("t" + std::to_string(thread), true), cards) << "t" << thread;
            EXPECT_EQ(store->openCount("t" + std::to_string(thread), false), cards - proofs) << "t" << thread;
        }
        std::map<std::string, std::string> shown;
        // Other parts of the program may use the same inbox, so items without the store's prefix
        // are ignored.
        for (const Inbox::Item& item : Inbox::shared()->items())
            if (item.id.starts_with("review.")) shown[item.id] = item.title;
        EXPECT_EQ(shown, wanted);
    };
    std::mt19937 random(11);
    auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    // 260 possible ids over 900 steps make repeats common, and an id often comes back under
    // another thread, kind or source. Some ids name no card at all, which the calls below must
    // accept.
    auto anyId = [&] { return "c" + std::to_string(pick(260)); };
    for (int step = 0; step < 900; ++step) {
        std::string thread = "t" + std::to_string(pick(5));
        switch (pick(6)) {
        case 0:
        case 1: {
            Card made = card(anyId(), thread, pick(3) == 0 ? Card::Kind::proof : Card::Kind::ask,
                             pick(3) == 0 ? Card::Source::screen : Card::Source::tool);
            made.blocking = pick(2) == 0;
            made.title = "q" + std::to_string(step);
            cards.add(std::move(made));
            break;
        }
        case 2: cards.setStatus(anyId(), Card::Status::answered, "Ship"); break;
        case 3: cards.dismiss(anyId()); break;
        case 4: cards.staleScreenCards(thread); break;
        default:
            // Closing all proofs at once is kept rare, one in ten of these steps, so that open
            // proofs can build up. Otherwise one step in three reopens a card, and the rest change
            // nothing.
            if (pick(10) == 0) cards.markAllDone("/w/app");
            else if (pick(3) == 0) cards.setStatus(anyId(), Card::Status::open);
            break;
        }
        expectFollowed("step " + std::to_string(step));
        // The checks inside expectFollowed do not stop the test, so it ends here at the first bad
        // step instead of repeating the failure hundreds of times.
        if (::testing::Test::HasFailure()) break;
    }
    // Everything derived is now rebuilt from storage and must agree with the same rules.
    restart();
    expectFollowed("restarted");
}

TEST_F(CardStoreTest, AnUnreadableCardIsKeptAsideAndTheOthersLoad) {
    Card good = card("good", "t");
    Data bytes = encodeJSON(std::vector<Card>{good});
    std::string text(bytes.begin(), bytes.end());
    // Inserts before the closing bracket, so the text stays valid JSON: [good] becomes
    // [good,{"id":"bad"}]. The second element lacks fields a card must have, so it alone cannot be
    // decoded.
    text.insert(text.size() - 1, ",{\"id\":\"bad\"}");
    Data stored(text.begin(), text.end());
    host->storage[{"review", "cards"}] = stored;
    CardStore& cards = make();
    EXPECT_EQ(ids(cards.cards().peek()), std::vector<std::string>{"good"});
    // What is set aside is the complete stored value, byte for byte, including the good card, and
    // not merely the element that failed.
    EXPECT_EQ((host->storage[{"review", "cards.unreadable"}]), stored);

    // A later damaged list is kept beside the first, not over it; the same list twice is kept once.
    text.insert(text.size() - 1, ",{\"id\":\"worse\"}");
    Data later(text.begin(), text.end());
    // The first round finds the first name taken by a different list and uses cards.unreadable.2.
    // The second finds an equal copy already there and must not create a third.
    for (const Data& damaged : {later, later}) {
        host->storage[{"review", "cards"}] = damaged;
        restart();
    }
    EXPECT_EQ((host->storage[{"review", "cards.unreadable"}]), stored);
    EXPECT_EQ((host->storage[{"review", "cards.unreadable.2"}]), later);
    EXPECT_FALSE(host->storage.contains({"review", "cards.unreadable.3"}));
}

// Saves write again only the cards that changed; what is stored must still be the whole list as
// the storage coder writes it, after every kind of change and after a card that cannot be written.
TEST_F(CardStoreTest, WhatIsStoredIsTheWholeListAfterEveryChange) {
    // One card is there from the start, so the steps also cover a card that was loaded and never
    // added in this run.
    host->storage[{"review", "cards"}] = encodeJSON(std::vector<Card>{card("kept", "k")});
    CardStore& cards = make();
    // Compares the bytes with a full encoding of the list, then decodes them and compares the
    // cards. The first catches any difference in form, the second any loss of content.
    auto storedIsList = [&] {
        const std::vector<Card>& list = cards.cards().peek();
        return host->storage[{"review", "cards"}] == encodeJSON(list) &&
               decodeJSON<std::vector<Card>>(host->storage[{"review", "cards"}]) == list;
    };
    Card proof = card("proof", "t", Card::Kind::proof);
    // A quote, a slash, a line break and a letter outside ASCII: characters for which two JSON
    // writers could differ in their escaping.
    proof.body.text = "a \"quoted\" line/\n\u00e9";
    // The order matters, as each step works on what earlier ones left: proof-2 needs the open
    // proof to supersede, and the second card "a" replaces the answered one.
    const std::vector<std::pair<std::string, std::function<void()>>> steps{
        {"add", [&] { cards.add(card("a", "t")); }},
        {"add a proof", [&] { cards.add(proof); }},
        {"supersede", [&] { cards.add(card("proof-2", "t", Card::Kind::proof)); }},
        {"answer", [&] { cards.setStatus("a", Card::Status::answered, "Yes"); }},
        {"same id again", [&] { cards.add(card("a", "t")); }},
        {"stale screen cards", [&] {
             cards.add(card("screen", "s", Card::Kind::ask, Card::Source::screen));
             cards.staleScreenCards("s");
         }},
        {"dismiss", [&] { cards.dismiss("kept"); }},
        {"all done", [&] { cards.markAllDone("/w/app"); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        EXPECT_TRUE(storedIsList());
    }

    Card broken = card("broken", "b", Card::Kind::proof);
    // JSON has no way to write NaN, so encoding this card fails.
    broken.evidence.recording = Recording{"/w/r.mp4", {{std::numeric_limits<double>::quiet_NaN(), "start"}}};
    Data before = host->storage[{"review", "cards"}];
    cards.add(broken);
    // A failed encoding must leave the last good list in storage untouched. A partly written list
    // would lose the other cards at the next start.
    EXPECT_EQ((host->storage[{"review", "cards"}]), before);
    EXPECT_TRUE(std::any_of(host->logLines.begin(), host->logLines.end(),
                            [](const auto& line) { return line.event == "storage.encode.failed"; }));
    // With a number in place of NaN the card can be written, and the next save has to bring
    // storage level with the whole list again.
    broken.evidence.recording->chapters[0].at = 0;
    cards.add(broken);
    EXPECT_TRUE(storedIsList());
}

// The stored text is kept in blocks of cards: with hundreds of cards, any mix of changes (blocks
// broken at the front, the middle and the end, cards replaced under their id, closed cards passing
// the retention limit, a restart) must still store the whole list as the storage coder writes it.
// A save looks only where it changed the list, which must stay in the retention rule's order.
TEST_F(CardStoreTest, ALongListIsStoredWholeAfterEveryChange) {
    std::vector<Card> loaded;
    for (int i = 0; i < 230; ++i) {
        loaded.push_back(card("c" + std::to_string(i), "t" + std::to_string(i % 7)));
        // Every tenth card stays open: 23 of the 230, which leaves 207 closed, seven above the
        // limit. The open ones lie scattered between the closed ones, so the loaded list is not
        // yet in the store's order.
        if (i % 10 == 0) continue;
        loaded.back().status = Card::Status::answered;
        loaded.back().answeredAt = now() - std::chrono::seconds(i);
    }
    host->storage[{"review", "cards"}] = encodeJSON(loaded);
    make();
    std::mt19937 random(5);
    auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    auto anyId = [&] { return "c" + std::to_string(pick(260)); };
    for (int step = 0; step < 160; ++step) {
        // Halfway through, the store is rebuilt from what it saved, and the later steps then work
        // on loaded text.
        if (step == 80) restart();
        // Moves the time on, so cards closed in different steps get different times and their
        // order is definite.
        loop.clock->advance(1s);
        // Fetched anew in each step, because the restart above replaces the store.
        CardStore& cards = *store;
        switch (pick(5)) {
        case 0:
        case 1: {
            Card made = card(anyId(), "t" + std::to_string(pick(7)), pick(4) == 0 ? Card::Kind::proof : Card::Kind::ask,
                             pick(4) == 0 ? Card::Source::screen : Card::Source::tool);
            made.title = "q" + std::to_string(step);
            cards.add(std::move(made));
            break;
        }
        case 2: cards.setStatus(anyId(), Card::Status::answered, "Ship"); break;
        case 3: cards.dismiss(anyId()); break;
        default: cards.setStatus(anyId(), Card::Status::open); break;
        }
        const std::vector<Card>& list = cards.cards().peek();
        auto isOpen = [](const Card& card) { return card.isOpen(); };
        // partition_point searches by halving and relies on open cards coming first. The next
        // check makes sure that no open card lies beyond the point it found.
        auto closed = std::partition_point(list.begin(), list.end(), isOpen);
        ASSERT_TRUE(std::none_of(closed, list.end(), isOpen)) << "step " << step;
        // A closed card without answeredAt is ordered by created instead. Equal times pass, since
        // is_sorted objects only to a strictly newer card after an older one.
        ASSERT_TRUE(std::is_sorted(closed, list.end(), [](const Card& a, const Card& b) {
            return a.answeredAt.value_or(a.created) > b.answeredAt.value_or(b.created);
        })) << "step " << step;
        ASSERT_LE(list.end() - closed, 200) << "step " << step;
        // A text taken for the wrong card stays until that card changes: every few steps finds it.
        if (step % 4 == 3) {
            ASSERT_EQ((host->storage[{"review", "cards"}]), encodeJSON(cards.cards().peek())) << "step " << step;
        }
    }
}

// A damaged store: two cards under one id, and closed cards out of their order. The first save
// puts them in order; no later save may take one twin's text for the other's.
TEST_F(CardStoreTest, ADamagedListIsStoredWholeAfterEveryChange) {
    auto closed = [&](std::string id, std::string thread, int second) {
        Card done = card(std::move(id), std::move(thread));
        done.status = Card::Status::answered;
        done.answeredAt = now() + std::chrono::seconds(second);
        return done;
    };
    // The closed cards are stored from oldest to newest, the reverse of the store's order, and the
    // two cards named twin differ in thread and status.
    host->storage[{"review", "cards"}] = encodeJSON(std::vector<Card>{
        closed("older", "v", 0), closed("twin", "u", 1), card("twin", "t"), closed("newer", "w", 2), card("open", "o")});
    CardStore& cards = make();
    auto stored = [&] { return decodeJSON<std::vector<Card>>(host->storage[{"review", "cards"}]); };
    // The steps move cards across the line between open and closed in both directions, one of them
    // through the shared id, with an added card after each kind of move.
    const std::vector<std::pair<std::string, std::function<void()>>> steps{
        {"add", [&] { cards.add(card("a", "t2")); }},
        {"answer one", [&] { cards.setStatus("open", Card::Status::answered, "Yes"); }},
        {"add again", [&] { cards.add(card("b", "x")); }},
        {"answer a twin", [&] { cards.setStatus("twin", Card::Status::answered, "No"); }},
        {"reopen a card", [&] { cards.setStatus("older", Card::Status::open); }},
        {"add a third", [&] { cards.add(card("c", "x")); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        // Compares the decoded cards first, which tells a wrong card from a mere difference in how
        // the text is written; the next line covers the latter.
        EXPECT_EQ(stored(), cards.cards().peek());
        EXPECT_EQ((host->storage[{"review", "cards"}]), encodeJSON(cards.cards().peek()));
    }
}

TEST_F(CardStoreTest, ProjectPathSkipsBaseFolders) {
    // The flag marks /w as a base folder, one that holds projects without being one.
    projects->projects = {Project{"/w", true}, Project{"/w/app"}};
    CardStore& cards = make();
    EXPECT_EQ(cards.projectPath("/w/app/src"), "/w/app");
    // /w/other lies inside /w alone, and a base folder never counts as the project, so there is no
    // answer.
    EXPECT_EQ(cards.projectPath("/w/other"), std::nullopt);
    EXPECT_EQ(cards.projectPath(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace vexo::critique
