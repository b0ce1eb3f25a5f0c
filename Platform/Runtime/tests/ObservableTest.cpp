// Tests of observable fields and read tracking.

#include "Runtime/Observable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vexo::rt {
namespace {

TEST(Observable, NotifiesOnlyWhenAWriteChangesTheValue) {
    Observable<std::string> title{"Inbox"};
    std::vector<std::string> seen;
    int changes = 0;
    // This observer gets the new value, the one below only hears that there was a change. Neither
    // is told the value present when it is added.
    Off off = title.observe([&](const std::string& value) { seen.push_back(value); });
    Off offChange = title.onChange([&] { ++changes; });
    EXPECT_FALSE(title.set("Inbox"));
    EXPECT_TRUE(title.set("Threads"));
    EXPECT_FALSE(title.set("Threads"));
    // The result depends on the value after the edit, not on the edit having run, so one that
    // changes nothing reports false.
    EXPECT_FALSE(title.update([](std::string&) {}));
    EXPECT_TRUE(title.update([](std::string& v) { v += " (2)"; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"Threads", "Threads (2)"}));
    EXPECT_EQ(changes, 2);
    // Removes only the first observer; the other still counts the next write, which makes 3.
    off();
    title.set("Done");
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(changes, 3);
}

TEST(Observable, MutateInPlaceAlwaysNotifies) {
    Observable<std::vector<int>> list{std::vector<int>{1, 2}};
    std::vector<std::size_t> sizes;
    Off off = list.observe([&](const std::vector<int>& value) { sizes.push_back(value.size()); });
    list.mutate([](std::vector<int>& value) { value.push_back(3); });
    // Unlike update(), this notifies even when the edit leaves the list alone, hence the second 3
    // in sizes.
    list.mutate([](std::vector<int>&) {});
    EXPECT_EQ(list.peek(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 3}));
}

TEST(Observable, ObserversMayStopThemselvesAndOthersWhileBeingTold) {
    Observable<int> count;
    std::vector<std::string> calls;
    // Declared before the observers are added, because their callbacks call these Offs by
    // reference.
    Off first, second, third;
    first = count.observe([&](int) {
        calls.push_back("first");
        first();
        second();  // removed before its turn in this round: not called
    });
    second = count.observe([&](int) { calls.push_back("second"); });
    third = count.observe([&](int) {
        calls.push_back("third");
        // The returned Off is thrown away and the observer stays. As third runs only once before
        // it is stopped, just one is added.
        count.observe([&](int) { calls.push_back("added"); });  // told from the next change
    });
    count.set(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    calls.clear();
    third();
    count.set(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"added"}));
}

TEST(Observable, OffIsSafeAfterTheObservableIsGone) {
    Off off;
    {
        Observable<int> value;
        off = value.observe([](int) {});
    }
    // The Off outlives the field it was made by, so it has to notice that there is nothing left to
    // remove.
    off();
    off();
}

TEST(Observable, ReadsAreReportedToTheCurrentTracker) {
    struct Recorder : ReadTracker {
        std::vector<ObservableBase*> reads;
        void didRead(ObservableBase& o) override { reads.push_back(&o); }
    };
    Observable<int> a{1}, b{2};
    Recorder outer, inner;
    {
        TrackReads tracking(outer);
        a.get();
        {
            // Takes over from the outer tracker until the block ends, then the outer one is
            // current again and records the second read of a.
            TrackReads nested(inner);
            b.get();
        }
        // Reads the value without telling a tracker, so b is missing from the outer list.
        b.peek();
        a.get();
    }
    // No tracker is in force any more, so this read is recorded nowhere.
    a.get();
    EXPECT_EQ(outer.reads, (std::vector<ObservableBase*>{&a, &a}));
    EXPECT_EQ(inner.reads, (std::vector<ObservableBase*>{&b}));
}

}  // namespace
}  // namespace vexo::rt
