// Equatable components skipped while equal, reactions to changed values, tasks keyed by a value,
// and periodic redraws, on the manual clock.

#include "UI/Driver.h"
#include "UI/Periodic.h"
#include "UI/ViewLoop.h"
#include "UI/Views.h"

#include "Runtime/Clock.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Observable.h"
#include "Runtime/Sleep.h"
#include "Runtime/Task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace vexo;
using namespace vexo::ui;
using namespace std::chrono_literals;

namespace {

// Drives views by a clock that moves when a test moves it, so tasks and periodic redraws happen at
// exact times without waiting. A change to an observable reaches the views when the tree is next
// read, which is why tests call tree() or find() after a change and before they look at counters.
// Timed work also needs the loop to run. The usual order is to change a value, read the tree, and
// then run or advance the loop.
struct Loop : ::testing::Test {
    std::shared_ptr<rt::ManualClock> clock = std::make_shared<rt::ManualClock>();
    rt::MainLoop loop{clock};
    ViewLoopBinding binding{loop};

    // Moving the clock runs nothing by itself; the loop then runs what has become due. One long
    // step arrives as a single late turn, so a test that wants every entry of a schedule must take
    // small steps.
    void advance(std::chrono::nanoseconds by) {
        clock->advance(by);
        loop.runUntilIdle();
    }
};

// A row that counts its own body runs; `hits` reaches the row's state from outside.
struct CountedRow {
    std::string text;
    // Shared by all copies of a row, so runs are counted across rows and rebuilds.
    std::shared_ptr<int> runs;
    State<int> hits{0};

    View body() const {
        ++*runs;
        // The action outlives this call of body, so it holds its own copy of the state, which
        // still reaches the same stored number: a tap changes what the next run shows.
        State<int> counted = hits;
        return Button([counted] { counted.set(counted.get() + 1); }, Text(text + " " + std::to_string(hits.get())));
    }
    // Compares the text alone. The counter and the state are left out, so a tap has to make the
    // row run again by way of its state, not by way of this comparison.
    friend bool operator==(const CountedRow& a, const CountedRow& b) { return a.text == b.text; }
};

struct CountedRows {
    std::shared_ptr<rt::Observable<std::vector<std::string>>> texts;
    std::shared_ptr<int> runs;
    View body() const {
        std::vector<View> rows;
        // The id ties a row to its text, not its place. All rows are built anew on each run of the
        // list; the comparison then decides whose body runs.
        for (const auto& text : texts->get()) rows.push_back(Equatable(CountedRow{text, runs}).id(text));
        return VStack(std::move(rows));
    }
};

}  // namespace

TEST(Equatable, RunsTheBodyOnlyOfValuesThatChanged) {
    auto texts = std::make_shared<rt::Observable<std::vector<std::string>>>(std::vector<std::string>{"a", "b", "c"});
    auto runs = std::make_shared<int>(0);
    auto tree = render(CountedRows{texts, runs});
    EXPECT_EQ(*runs, 3);

    texts->set({"a", "b", "c", "d"});
    // Reading the tree applies the change, so this must come before the count is checked.
    EXPECT_TRUE(tree.find(byText("d 0")).exists());
    EXPECT_EQ(*runs, 4);  // only the new row
    EXPECT_EQ(tree.tree().bodiesEvaluated(), 2u);  // the list and the new row

    texts->set({"a", "x", "c", "d"});
    EXPECT_TRUE(tree.find(byText("x 0")).exists());
    // "x" takes the place of "b" and is the one new text: 4 + 1 runs.
    EXPECT_EQ(*runs, 5);
}

TEST(Equatable, RunsAgainWhenItsStateOrWhatItReadChanges) {
    auto texts = std::make_shared<rt::Observable<std::vector<std::string>>>(std::vector<std::string>{"a", "b"});
    auto runs = std::make_shared<int>(0);
    auto tree = render(CountedRows{texts, runs});
    // The row's state changes: that row runs again, not its sibling.
    tree.find(byText("b 0")).tap();
    EXPECT_TRUE(tree.find(byText("b 1")).exists());
    // Two runs from the first render and one for the tapped row.
    EXPECT_EQ(*runs, 3);

    // The environment changes: every row runs again.
    static const EnvironmentKey<int> themeKey{"test.theme", [] { return 0; }};
    auto theme = std::make_shared<rt::Observable<int>>(1);
    auto themed = render(Lazy([texts, runs, theme] { return View(CountedRows{texts, runs}).environment(themeKey, theme->get()); }));
    // Both trees share one counter, so the count is taken after the second render.
    const int before = *runs;
    theme->set(2);
    static_cast<void>(themed.tree());
    // The rows' texts are equal and their bodies do not read the key, yet both run: being equal
    // spares a row only while its environment is unchanged too.
    EXPECT_EQ(*runs, before + 2);
}

namespace {
struct Reading {
    std::shared_ptr<rt::Observable<std::string>> field;
    View body() const { return Text(field->get()); }
    // Compares the pointers, not the strings behind them. After the field is set the two values
    // are still equal, so the rerun can come only from the body having read the field.
    friend bool operator==(const Reading&, const Reading&) = default;
};
}  // namespace

TEST(Equatable, ObservesWhatItsBodyReads) {
    auto field = std::make_shared<rt::Observable<std::string>>("one");
    auto tree = render(Equatable(Reading{field}));
    field->set("two");
    EXPECT_TRUE(tree.find(byText("two")).exists());
}

TEST_F(Loop, OnChangeHearsEachNewValueOnceTheViewIsUpdated) {
    auto value = std::make_shared<rt::Observable<int>>(1);
    std::vector<std::pair<int, int>> heard;
    auto tree = render(Lazy([&heard, value] {
        return Text("n").onChange(value->get(), std::function<void(const int&, const int&)>(
                                                    [&heard](const int& old, const int& now) { heard.emplace_back(old, now); }));
    }));
    // The first value is no change and is not reported.
    EXPECT_TRUE(heard.empty());
    value->set(3);
    static_cast<void>(tree.tree());
    value->set(3);
    // Setting 3 again changes nothing, and 2 follows before the tree is read, so a single change
    // from 3 to 2 is heard.
    value->set(2);
    static_cast<void>(tree.tree());
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{1, 3}, {3, 2}}));
}

namespace {
// The notes and the key are taken by value, so they live in the coroutine while it sleeps; the
// loop is a reference and must outlive the task.
rt::Task<void> waitThenNote(rt::MainLoop& loop, std::shared_ptr<std::vector<std::string>> notes, std::string key) {
    notes->push_back("start " + key);
    co_await rt::sleep(loop, 1s);
    notes->push_back("done " + key);
}
}  // namespace

TEST_F(Loop, ATaskRunsPerKeyAndStopsWithTheView) {
    auto key = std::make_shared<rt::Observable<std::string>>("a");
    auto shown = std::make_shared<rt::Observable<bool>>(true);
    auto notes = std::make_shared<std::vector<std::string>>();
    rt::MainLoop& running = loop;
    auto tree = render(Lazy([&running, key, shown, notes] {
        if (!shown->get()) return View();
        // The key is copied, so a task goes on noting the key it was started for after the
        // observable has moved on.
        std::string current = key->get();
        return Text("t").task(current, [&running, notes, current] { return waitThenNote(running, notes, current); });
    }));
    loop.runUntilIdle();
    key->set("b");  // the task for "a" is cancelled before its end
    static_cast<void>(tree.tree());
    loop.runUntilIdle();
    advance(1s);
    // "a" was asleep when the key changed and gets no "done"; "b" starts at the same clock time
    // and ends one second later.
    EXPECT_EQ(*notes, (std::vector<std::string>{"start a", "start b", "done b"}));

    key->set("c");
    static_cast<void>(tree.tree());
    loop.runUntilIdle();
    shown->set(false);
    static_cast<void>(tree.tree());
    advance(2s);
    // The view went away while "c" slept. Two seconds are more than its sleep, so a task left
    // running would have added "done c".
    EXPECT_EQ(notes->back(), "start c");
}

TEST_F(Loop, PeriodicContentRedrawsAtEachEntryOfItsSchedule) {
    // The view appears halfway through a period. The current entry is then the start itself, so it
    // shows 0, and the next is due in 500 ms, not a full second.
    const base::Date start = clock->wallNow() - 500ms;
    auto shown = std::make_shared<rt::Observable<bool>>(true);
    int builds = 0;
    auto tree = render(Lazy([&builds, start, shown] {
        if (!shown->get()) return View();
        return Periodic(start, 1s, [&builds, start](base::Date at) {
            ++builds;
            return Text(std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count()));
        });
    }));
    loop.runUntilIdle();
    EXPECT_TRUE(tree.find(byText("0")).exists());
    advance(400ms);
    // 900 ms after the start, still before the second entry.
    EXPECT_TRUE(tree.find(byText("0")).exists());
    advance(200ms);  // the entry one second after the start
    EXPECT_TRUE(tree.find(byText("1000")).exists());
    advance(3s);
    // 4100 ms after the start. The content is given the time of the entry, 4000, not that of the
    // clock.
    EXPECT_TRUE(tree.find(byText("4000")).exists());

    shown->set(false);
    static_cast<void>(tree.tree());
    const int before = builds;
    advance(5s);
    // A hidden view must leave no redraw behind; five seconds would have brought five.
    EXPECT_EQ(builds, before);
}

// A loop that comes to each redraw a little late (a busy turn) still redraws at every entry.
TEST_F(Loop, PeriodicContentRedrawnLateKeepsEveryEntry) {
    const base::Date start = clock->wallNow();
    std::vector<std::int64_t> shown;
    auto tree = render(Lazy([&shown, start] {
        return Periodic(start, 1s, [&shown, start](base::Date at) {
            shown.push_back(std::chrono::duration_cast<std::chrono::seconds>(at - start).count());
            return Text("t");
        });
    }));
    loop.runUntilIdle();
    static_cast<void>(tree.tree());
    // Drops what the first drawing recorded, so the list starts with the first timed redraw.
    shown.clear();
    for (int second = 0; second < 6; ++second) {
        advance(1s + 30ms);
        static_cast<void>(tree.tree());
    }
    // Each turn is 30 ms late, 180 ms by the sixth. Entries are counted from the start; a period
    // counted from each late redraw would drift away from them.
    EXPECT_EQ(shown, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(Loop, PeriodicContentPassedTheMomentItIsBuiltRedrawsOncePerPeriod) {
    const base::Date began = clock->wallNow();
    int builds = 0;
    auto tree = render(Lazy([this, &builds, began] {
        // The start is the current time, so it differs whenever the outer closure runs, and
        // building the content moves the clock as well. Redrawing at once for every moved start
        // could feed itself.
        return Periodic(viewNow(), 1s, [this, &builds, began](base::Date at) {
            ++builds;
            clock->advance(1ms);  // each evaluation takes a moment, as on the real clock
            return Text(std::to_string(std::chrono::duration_cast<std::chrono::seconds>(at - began).count()));
        });
    }));
    loop.runUntilIdle();
    static_cast<void>(tree.tree());
    const int settled = builds;
    for (int quarter = 0; quarter < 40; ++quarter) {
        advance(250ms);
        static_cast<void>(tree.tree());
    }
    EXPECT_TRUE(tree.find(byText("10")).exists());
    // One redraw a second over ten seconds, whatever start each evaluation passed.
    EXPECT_GE(builds - settled, 9);
    // Forty steps of 250 ms make ten seconds. A redraw on each step would give 40; the margin of
    // one either way allows for where the first period falls.
    EXPECT_LE(builds - settled, 11);
}

TEST_F(Loop, PeriodicContentWhoseStartMovesKeepsItsPeriodAndFollowsTheNewEntries) {
    const base::Date began = clock->wallNow();
    auto start = std::make_shared<rt::Observable<base::Date>>(began);
    std::vector<std::chrono::milliseconds> redraws;
    auto tree = render(Lazy([this, &redraws, began, start] {
        return Periodic(start->get(), 1s, [this, &redraws, began](base::Date) {
            // Records the clock, not the entry passed in, because this test is about when redraws
            // happen.
            redraws.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock->wallNow() - began));
            return Text("t");
        });
    }));
    loop.runUntilIdle();
    static_cast<void>(tree.tree());
    redraws.clear();
    loop.advance(1s);
    static_cast<void>(tree.tree());
    // Moved 200 ms back (drawn again at once, with its parent): the redraw already due at 2 s
    // stays, and the new entry at 2.8 s, sooner than a period after it, is left out.
    start->set(began - 200ms);
    static_cast<void>(tree.tree());
    for (int step = 0; step < 50; ++step) {
        loop.advance(100ms);
        static_cast<void>(tree.tree());
    }
    // The first 1000 is the timed redraw and the second the one caused by moving the start. The
    // new entries fall at 1.8, 2.8 and 3.8 s; 2.8 is just 0.8 s after the redraw at 2 s, so 3.8 is
    // next. The steps end at 6 s, before 6.8.
    const std::vector<std::chrono::milliseconds> expected{1000ms, 1000ms, 2000ms, 3800ms, 4800ms, 5800ms};
    EXPECT_EQ(redraws, expected);
}
