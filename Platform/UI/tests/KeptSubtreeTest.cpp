// Components skipped while equal keep the elements their bodies built: the next tree takes them
// over as they are, and whatever those elements depend on beyond the body (what their evaluation
// read, state inside them, the environment, the size offered, the text a field's binding gives)
// builds them again.

#include "UI/Driver.h"
#include "UI/HostingView.h"
#include "UI/Html.h"
#include "UI/SizeReader.h"
#include "UI/Views.h"

#include "Runtime/Observable.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace vexo;
using namespace vexo::ui;

namespace {

// Renders rows that are skipped while equal, changes one part of the model at a time, and uses run
// counters and element addresses to tell whether bodies ran again and elements were kept. The
// outer view reads the row names, tint and padding, while the label is read deeper down, inside
// each row, so each change reaches the rows by a different path. The counters are shared pointers
// that the rows' closures can hold on to. The last test compares the live tree with a newly
// rendered one after random changes.
struct Shared {
    rt::Observable<std::vector<std::string>> rows{std::vector<std::string>{"a", "b", "c"}};
    rt::Observable<std::string> label{"one"};
    rt::Observable<Color> tint{Color::rgb(1, 0, 0)};
    rt::Observable<int> padding{4};
    std::shared_ptr<int> rowRuns = std::make_shared<int>(0);
    std::shared_ptr<int> appeared = std::make_shared<int>(0);
    std::shared_ptr<int> disappeared = std::make_shared<int>(0);
};

// Reads the model where it is evaluated, not in the row's body.
struct LabelLine {
    std::shared_ptr<Shared> shared;
    View body() const { return Text("label " + shared->label.get()); }
};

struct TapCount {
    State<int> taps{0};
    View body() const {
        // The action holds its own copy instead of this component, which may be gone by the time
        // of the tap. The copy writes to the same state the body reads.
        State<int> counted = taps;
        return Button([counted] { counted.set(counted.get() + 1); }, Text("taps " + std::to_string(taps.get())));
    }
};

// A row skipped while its text is equal.
struct KeptRow {
    std::string text;
    std::shared_ptr<Shared> shared;

    // Holds one dependency of each kind: an observable read further down, state, the inherited
    // foreground colour and the width offered. The counter goes up once per run, which is how the
    // tests tell a skipped row from a rebuilt one.
    View body() const {
        ++*shared->rowRuns;
        auto appeared = shared->appeared;
        auto disappeared = shared->disappeared;
        return VStack({
                          Text(text).onAppear([appeared] { ++*appeared; }).onDisappear([disappeared] { ++*disappeared; }),
                          View(LabelLine{shared}),
                          View(TapCount{}).id("taps"),
                          Text("tinted " + text),
                          SizeReader([](Size offered) { return Text("width " + std::to_string(static_cast<int>(offered.width))); }),
                      })
            .id("row " + text);
    }
    // The model is left out of the comparison, so equality says nothing about the label, tint or
    // size; changes in those have to get through to an equal row by other means.
    friend bool operator==(const KeptRow& a, const KeptRow& b) { return a.text == b.text; }
};

View keptRows(const std::shared_ptr<Shared>& shared) {
    return Lazy([shared] {
        std::vector<View> rows;
        // The id follows the text, not the position, so a row keeps its identity when others come,
        // go or move. The names must therefore be distinct.
        for (const std::string& text : shared->rows.get()) rows.push_back(Equatable(KeptRow{text, shared}).id(text));
        return VStack(std::move(rows)).foreground(shared->tint.get()).padding(shared->padding.get());
    });
}

Rendered renderRows(const std::shared_ptr<Shared>& shared, Size size = {300, 400}) {
    return render(keptRows(shared), {}, size);
}

// Both sides of a comparison are drawn with the same traits and options, so a difference in the
// strings comes from the trees.
std::string drawn(const RenderedTree& tree) { return html(tree, ColorTraits{}, HtmlOptions{.identities = "t-", .native = {}}); }

}  // namespace

TEST(KeptSubtrees, TheNextTreeTakesUnchangedRowsOverAsTheyAre) {
    auto shared = std::make_shared<Shared>();
    auto tree = renderRows(shared);
    const Element* b = &tree.find(byText("b")).element();
    EXPECT_EQ(*shared->appeared, 3);

    shared->rows.set({"a", "b", "c", "d"});
    ASSERT_TRUE(tree.find(byText("d")).exists());
    // The same element, under the new tree's stack.
    EXPECT_EQ(&tree.find(byText("b")).element(), b);
    // Climbing from the kept element must end at the current root, which shows that its parent
    // links were moved to the new tree.
    const Element* root = b;
    while (root->parent()) root = root->parent();
    EXPECT_EQ(root, tree.tree().root());
    // Three runs for the first tree and one for d; the kept rows add none.
    EXPECT_EQ(*shared->rowRuns, 4);
    EXPECT_EQ(*shared->appeared, 4);  // the new row only
    ASSERT_EQ(tree.host().lastChanges().size(), 1u);
    EXPECT_EQ(tree.host().lastChanges()[0].kind, Change::Kind::inserted);

    shared->rows.set({"a", "c", "d"});
    EXPECT_FALSE(tree.find(byText("b")).exists());
    EXPECT_EQ(*shared->disappeared, 1);
    EXPECT_EQ(*shared->rowRuns, 4);
    // Comes last because rendering a second tree over the same model also raises the shared
    // counters.
    EXPECT_EQ(tree.tree().size(), renderRows(shared).tree().size());
}

TEST(KeptSubtrees, WhatTheirElementsReadStillShows) {
    auto shared = std::make_shared<Shared>();
    auto tree = renderRows(shared);
    shared->label.set("two");
    EXPECT_EQ(tree.findAll(byText("label two")).size(), 3u);
    EXPECT_EQ(*shared->rowRuns, 3);  // the rows' bodies read nothing of it
    EXPECT_TRUE(tree.findAll(byText("label one")).empty());
}

TEST(KeptSubtrees, StateInsideAKeptRowRedrawsIt) {
    auto shared = std::make_shared<Shared>();
    auto tree = renderRows(shared);
    tree.find(byID("row b")).find(byText("taps 0")).tap();
    EXPECT_TRUE(tree.find(byID("row b")).find(byText("taps 1")).exists());
    EXPECT_EQ(tree.findAll(byText("taps 0")).size(), 2u);

    // A press shows while it lasts.
    Node button = tree.find(byID("row c")).find(byRole(Role::button));
    // Press and release are sent separately so the pressed look can be checked in between; the
    // release completes the tap and takes the count from 0 to 1.
    ASSERT_TRUE(tree.host().pressDown(button.identity()));
    EXPECT_TRUE(button.isPressed());
    ASSERT_TRUE(tree.host().pressUp(button.identity()));
    EXPECT_FALSE(button.isPressed());
    EXPECT_TRUE(tree.find(byID("row c")).find(byText("taps 1")).exists());
    EXPECT_EQ(*shared->rowRuns, 3);
}

TEST(KeptSubtrees, TheEnvironmentAndTheSizeOfferedReachSkippedRows) {
    auto shared = std::make_shared<Shared>();
    auto tree = renderRows(shared);
    shared->tint.set(Color::rgb(0, 0, 1));
    EXPECT_EQ(tree.find(byText("tinted b")).color(), (RGBA{0, 0, 1, 1}));
    // Three first runs and three more: equal text does not skip a row whose environment changed.
    EXPECT_EQ(*shared->rowRuns, 6);  // the environment of their bodies changed

    // Only the size offered changes: the bodies stay, their elements are built again.
    EXPECT_TRUE(tree.find(byText("width 292")).exists());
    shared->padding.set(10);
    EXPECT_EQ(tree.findAll(byText("width 280")).size(), 3u);
    tree.host().setFrame({{0, 0}, {200, 400}});
    EXPECT_EQ(tree.findAll(byText("width 180")).size(), 3u);
    EXPECT_EQ(*shared->rowRuns, 6);
}

// A row with a field whose binding reads what nothing observes.
struct FieldRow {
    std::string name;
    std::shared_ptr<std::string> typed;
    View body() const {
        auto text = typed;
        return TextField(name, Binding<std::string>([text] { return *text; }, [text](std::string now) { *text = now; }));
    }
    // What was typed is not compared, so a row counts as equal even when its field's text is out
    // of date.
    friend bool operator==(const FieldRow& a, const FieldRow& b) { return a.name == b.name; }
};

TEST(KeptSubtrees, RowsWithFieldsAreTakenOverWhileTheFieldsShowWhatTheirBindingsGive) {
    rt::Observable<std::vector<std::string>> names{{"a", "b"}};
    auto typed = std::make_shared<std::string>("first");
    auto tree = render(Lazy([&] {
        std::vector<View> rows;
        for (const std::string& name : names.get()) rows.push_back(Equatable(FieldRow{name, typed}).id(name));
        return VStack(std::move(rows));
    }));
    auto fields = [&tree] { return tree.findAll(byKind(NodeKind::textField)); };
    const Element* field = &fields()[1].element();
    EXPECT_EQ(fields()[1].fieldText(), "first");

    names.set({"a", "b", "c"});
    // Row b is equal and its field still shows what the binding gives, so the very same element is
    // kept.
    EXPECT_EQ(&fields()[1].element(), field);

    *typed = "second";
    names.set({"a", "b"});
    ASSERT_EQ(fields().size(), 2u);
    for (const auto& shown : fields()) EXPECT_EQ(shown.fieldText(), "second");
}

// Whatever happens to the model, the live tree draws what a fresh one over the same model draws.
TEST(KeptSubtrees, KeptTreesDrawWhatFreshOnesDraw) {
    auto shared = std::make_shared<Shared>();
    auto tree = renderRows(shared);
    // A fixed seed repeats the same run of random numbers, so a failing step can be reached again.
    std::mt19937 random(22);
    const std::vector<std::string> names{"a", "b", "c", "d", "e", "f"};
    for (int step = 0; step < 60; ++step) {
        switch (random() % 4) {
        case 0: {
            std::vector<std::string> rows;
            // Each name is in or out by an even chance, then the order is shuffled, so one step
            // can insert, remove and move rows, or leave none. No name occurs twice, which keeps
            // the ids distinct.
            for (const auto& name : names)
                if (random() % 2) rows.push_back(name);
            std::shuffle(rows.begin(), rows.end(), random);
            shared->rows.set(rows);
            break;
        }
        case 1: shared->label.set(names[random() % names.size()]); break;
        case 2: shared->tint.set(random() % 2 ? Color::rgb(1, 0, 0) : Color::rgb(0, 1, 0)); break;
        // The padding becomes 0, 4 or 8, so the width offered changes as well.
        default: shared->padding.set(static_cast<int>(random() % 3) * 4); break;
        }
        SCOPED_TRACE(step);
        // The loop taps nothing, because tap counts live in the tree and a fresh one would start
        // again from 0.
        ASSERT_EQ(drawn(tree.tree()), drawn(renderRows(shared).tree()));
    }
}
