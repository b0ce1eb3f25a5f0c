// Tests of observer lists: the order and arguments observers get, removal by their Offs, changes
// to the list while it is being fired, and Offs and copies that outlive the list.

#include "Runtime/ObserverList.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::rt {
namespace {

TEST(ObserverList, FiresInOrderAddedAndEachOffRemovesOnlyItsObserver) {
    ObserverList<const std::string&, int> list;
    std::vector<std::string> calls;
    Off first = list.add([&](const std::string& what, int n) { calls.push_back("first " + what + std::to_string(n)); });
    Off second = list.add([&](const std::string& what, int n) { calls.push_back("second " + what + std::to_string(n)); });
    Off third = list.add([&](const std::string& what, int n) { calls.push_back("third " + what + std::to_string(n)); });
    list.fire("a", 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first a1", "second a1", "third a1"}));

    second();
    second();  // a second call does nothing, above all it removes no other observer
    EXPECT_EQ(list.size(), 2u);
    calls.clear();
    list.fire("b", 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first b2", "third b2"}));

    // A copy shares the observers.
    ObserverList<const std::string&, int> copy = list;
    first();
    third();
    EXPECT_TRUE(copy.empty());
}

TEST(ObserverList, ChangesWhileFiringTakeEffectForTheRestOfTheRoundOrTheNext) {
    ObserverList<> list;
    std::vector<std::string> calls;
    Off first, second, added;
    first = list.add([&] {
        calls.push_back("first");
        second();  // removed before its turn: not called in this round
        if (!added) added = list.add([&] { calls.push_back("added"); });  // called from the next round
    });
    second = list.add([&] { calls.push_back("second"); });
    list.fire();
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    calls.clear();
    list.fire();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(ObserverList, AnObserverMayDestroyTheListAndOffsOutliveIt) {
    auto list = std::make_optional<ObserverList<int>>();
    std::vector<int> calls;
    Off gone = list->add([&](int value) {
        calls.push_back(value);
        list.reset();
    });
    Off later = list->add([&](int value) { calls.push_back(value * 10); });
    list->fire(4);
    EXPECT_EQ(calls, (std::vector<int>{4, 40}));  // the round goes on with the observers it began with
    gone();
    later();
}

}  // namespace
}  // namespace vexo::rt
