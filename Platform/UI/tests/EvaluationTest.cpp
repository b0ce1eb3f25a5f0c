/*
 * Evaluates small view trees and checks what survives, what is computed again and what the diff
 * reports. render() gives a handle that finds elements, taps them and reads their resolved values,
 * while HostingView shows the evaluation count, the callbacks and the change list behind such a
 * handle. Test and view share one Model through a shared_ptr, so a write by the test is what the
 * view's next evaluation reads. Asking for the tree or looking something up is what brings it up
 * to date, so where a lookup stands between two writes matters.
 */
#include "UI/Driver.h"
#include "UI/HostingView.h"
#include "UI/Views.h"

#include "Runtime/Observable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vexo;
using namespace vexo::ui;

namespace {

struct Model {
    // List uses this as the number of names to keep out of four, so it has to stay within 0 to 4:
    // resize() would fill a larger count with empty names.
    rt::Observable<int> shown{3};
    rt::Observable<std::string> title{"Inbox"};
    rt::Observable<std::string> unread{"none"};
};

// Counts its own taps in view-local state.
struct Counter {
    std::string name;
    // The count is part of the button's text, so a test sees a tap as a change from "b 0" to "b
    // 1".
    State<int> taps{0};
    View body() const {
        // The action reads the count when it runs, not when the body was built.
        return Button([this] { taps.set(taps.get() + 1); }, Text(name + " " + std::to_string(taps.get())));
    }
};

struct List {
    std::shared_ptr<Model> model;
    View body() const {
        std::vector<std::string> names{"a", "b", "c", "d"};
        names.resize(static_cast<std::size_t>(model->shown.get()));
        // The name serves as the row's id, which ties the taps to "b" rather than to one Counter
        // value or one evaluation.
        return VStack(forEach(names, [](const std::string& name) { return View(Counter{name}).id(name); }));
    }
};

}  // namespace

TEST(Evaluation, StateIsKeptPerIdentityAcrossReevaluations) {
    auto model = std::make_shared<Model>();
    auto tree = render(List{model});
    tree.find(byText("b 0")).tap();
    // Looks for "b 1" because the first tap has already changed the text; the two taps leave "b
    // 2".
    tree.find(byText("b 1")).tap();
    ASSERT_TRUE(tree.find(byText("b 2")).exists());

    // The parent builds new Counter values; the state stays with the id.
    model->shown.set(4);
    EXPECT_TRUE(tree.find(byText("b 2")).exists());
    EXPECT_TRUE(tree.find(byText("d 0")).exists());

    // Leaving the tree drops the state; coming back starts afresh.
    model->shown.set(1);
    // This lookup has to come before the next write. It makes the tree be evaluated with "a"
    // alone, so "b" really leaves; two writes in a row could be answered by one evaluation, as the
    // next test shows.
    EXPECT_FALSE(tree.find(byText("b 2")).exists());
    model->shown.set(2);
    EXPECT_TRUE(tree.find(byText("b 0")).exists());
}

TEST(Evaluation, ReevaluatesOnlyWhenSomethingItReadChanged) {
    auto model = std::make_shared<Model>();
    auto host = std::make_shared<HostingView>(Lazy([model] { return Text(model->title.get()).id("title"); }));
    int told = 0, updated = 0;
    auto off = host->onNeedsUpdate([&told] { ++told; });
    auto offUpdate = host->onUpdate([&updated] { ++updated; });
    // The first evaluation, which finds out that title is read and unread is not. The callbacks
    // are registered before it, so it counts as the first of the two updates expected at the end.
    host->tree();
    ASSERT_EQ(host->evaluationCount(), 1u);

    model->unread.set("three");       // not read
    model->title.set("Inbox");        // read, but equal
    EXPECT_FALSE(host->needsUpdate());
    EXPECT_EQ(told, 0);

    model->title.set("Archive");
    model->title.set("Drafts");
    EXPECT_TRUE(host->needsUpdate());
    EXPECT_EQ(told, 1);  // told once until updated
    // The lookup goes through the host and evaluates once for both writes, so the count goes from
    // 1 to 2 and the text is the later value.
    EXPECT_EQ(Rendered(host).find(byID("title")).text(), "Drafts");
    EXPECT_EQ(host->evaluationCount(), 2u);
    EXPECT_EQ(updated, 2);
    // The callbacks hold references to the local counters, so they are taken off before those go
    // out of scope.
    off();
    offUpdate();
}

TEST(Evaluation, EnvironmentWritesReachWhatTheyWrapOnly) {
    Color red = Color::system(SystemColor::systemRed);
    Color blue = Color::system(SystemColor::systemBlue);
    // The order of modifiers decides the reach: a write covers everything built before it in the
    // chain. Where two writes cover the same text, the inner one wins, as blue does for "child".
    auto tree = render(VStack({
        Text("outer").background(Text("behind"), Alignment::center()).foreground(red),
        Text("inner").foreground(red).background(Text("behind2")),
        VStack({Text("child").foreground(blue), Text("sibling")}).font(Font::system(20)).foreground(red),
    }));
    RGBA redLight = red.resolve(ColorTraits{});
    RGBA label = Color::system(SystemColor::label).resolve(ColorTraits{});
    EXPECT_EQ(tree.find(byText("behind")).color(), redLight);  // the write lies outside the background
    EXPECT_EQ(tree.find(byText("behind2")).color(), label);    // the write lies inside it
    EXPECT_EQ(tree.find(byText("child")).color(), blue.resolve(ColorTraits{}));
    EXPECT_EQ(tree.find(byText("sibling")).color(), redLight);
    EXPECT_EQ(tree.find(byText("sibling")).font(), Font::system(20));
    // No font is written around "outer", so it shows the default of 13 points.
    EXPECT_EQ(tree.find(byText("outer")).font(), Font::system(13));
}

TEST(Evaluation, BodiesReadTheEnvironmentOfTheirPlace) {
    // Static because the body of a local struct can't use the function's automatic variables. The
    // function in the key supplies "hello" wherever nothing has written a value.
    static const EnvironmentKey<std::string> greeting{"test.greeting", [] { return std::string("hello"); }};
    struct Greeter {
        View body() const { return Text(env()[greeting]); }
    };
    // The same Greeter appears twice and differs only by the write around the second, so "hi" can
    // come from nowhere but its place in the tree.
    auto tree = render(VStack({Greeter{}, View(Greeter{}).environment(greeting, std::string("hi")),
                               Lazy([] { return Text(env().colorScheme == ColorScheme::dark ? "dark" : "light"); })}),
                       [] {
                           EnvironmentValues values;
                           values.colorScheme = ColorScheme::dark;
                           return values;
                       }());
    EXPECT_TRUE(tree.find(byText("hello")).exists());
    EXPECT_TRUE(tree.find(byText("hi")).exists());
    EXPECT_TRUE(tree.find(byText("dark")).exists());
}

TEST(Evaluation, AppearActionsRunOnceAndAnimatedChangesAreMarked) {
    struct Entrance {
        State<bool> shown{false};
        View body() const {
            // The action captures a copy of the state instead of this. Setting the copy has to
            // show through shown, or "in" would never appear.
            State<bool> flag = shown;
            return Text(shown.get() ? "in" : "out").opacity(shown.get() ? 1 : 0).onAppear([flag] {
                withAnimation(Animation::easeOut(0.1), [&] { flag.set(true); });
            });
        }
    };
    auto tree = render(Entrance{});
    auto text = tree.find(byText("in"));
    ASSERT_TRUE(text.exists());
    EXPECT_EQ(text.opacity(), 1);
    EXPECT_EQ(tree.tree().transaction, Animation::easeOut(0.1));
    // One evaluation draws "out"; its appear action sets the flag, and the second draws "in".
    EXPECT_EQ(tree.host().evaluationCount(), 2u);
    tree.host().setNeedsUpdate();
    tree.tree();
    // The forced evaluation comes from no animated write, so it carries no animation. Asking for
    // the tree a second time evaluates nothing more, hence the count of 3 below.
    EXPECT_EQ(tree.tree().transaction, std::nullopt);
    EXPECT_EQ(tree.host().evaluationCount(), 3u);
}

TEST(Evaluation, DiffsReportWhatChangedByIdentity) {
    auto model = std::make_shared<Model>();
    model->shown.set(4);
    auto host = std::make_shared<HostingView>(Lazy([model] {
        std::vector<View> rows;
        for (int i = 0; i < 100; ++i) rows.push_back(Text(i == 50 ? model->title.get() : "row").id(i));
        if (model->shown.get() > 4) rows.push_back(Text("extra").id("extra"));
        return VStack(std::move(rows));
    }));
    host->tree();
    // Forces an evaluation although nothing changed, to show that an equal result gives an empty
    // diff.
    host->setNeedsUpdate();
    host->tree();
    EXPECT_TRUE(host->lastChanges().empty());

    model->title.set("changed");
    host->tree();
    ASSERT_EQ(host->lastChanges().size(), 1u);
    EXPECT_EQ(host->lastChanges()[0].kind, Change::Kind::updated);
    EXPECT_EQ(host->lastChanges()[0].identity, Rendered(host).find(byText("changed")).identity());

    model->shown.set(5);
    host->tree();
    ASSERT_EQ(host->lastChanges().size(), 1u);
    EXPECT_EQ(host->lastChanges()[0].kind, Change::Kind::inserted);

    // A change of environment shows on every element it reaches.
    EnvironmentValues dark;
    dark.colorScheme = ColorScheme::dark;
    host->setBaseEnvironment(dark);
    host->tree();
    // The stack itself, its 100 numbered rows and "extra" make 102.
    EXPECT_EQ(host->lastChanges().size(), 102u);
}

TEST(Evaluation, OneValueShownTwiceKeepsTwoStates) {
    View counter = Counter{"x"};
    auto tree = render(VStack({counter, counter}));
    // Both texts read "x 0", so only the index tells them apart. Tapping the second must leave the
    // first at 0, although both come from one View value.
    tree.findAll(byText("x 0"))[1].tap();
    EXPECT_TRUE(tree.find(byText("x 0")).exists());
    EXPECT_TRUE(tree.find(byText("x 1")).exists());
}
