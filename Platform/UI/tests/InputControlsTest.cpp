// Controls that pick values: steppers within bounds, field-style date pickers, segmented controls,
// selectable lists, and views that take dropped files; each as the driver reads it and as HTML.

#include "UI/DatePicker.h"
#include "UI/Driver.h"
#include "UI/FileDrop.h"
#include "UI/SegmentedControl.h"
#include "UI/SelectableList.h"
#include "UI/Stepper.h"
#include "UI/Views.h"

#include "Base/LocalCalendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace vexo;
using namespace vexo::ui;

namespace {

// Drives small views over values the test holds, and checks what the driver reports, what was
// written to the value and what the HTML contains. The held value sits in a shared observable, and
// its binding keeps its own pointer to it, so the control in the render closure and the test
// outside work on the same value. Either the control writes through the binding and the test peeks
// at the result, or the test sets the value and reads the redrawn control. Local times also depend
// on the process's TZ variable, which must be set before they are worked out.
template <class T>
struct Held {
    std::shared_ptr<rt::Observable<T>> value;
    explicit Held(T initial) : value(std::make_shared<rt::Observable<T>>(std::move(initial))) {}
    Binding<T> binding() const {
        auto held = value;
        return Binding<T>([held] { return held->get(); }, [held](T next) { held->set(std::move(next)); });
    }
};

// Runs the test in a fixed zone, and puts the one it found back.
class InZone {
public:
    // The old value is copied into a string, since setenv may invalidate the pointer getenv gave.
    // tzset makes the C library take up the new TZ.
    explicit InZone(const char* zone) {
        if (const char* was = std::getenv("TZ")) previous_ = was;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~InZone() {
        if (previous_) ::setenv("TZ", previous_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at all; the destructor then removes the variable instead of
    // setting it.
    std::optional<std::string> previous_;
};

// Dereferenced unchecked, so callers pass a day and time the zone can give. It uses the zone in
// force at the call, so an InZone must already be alive.
base::Date local(base::CivilDay day, int hour, int minute) { return *base::LocalZone().date(day, hour, minute, 0); }

}  // namespace

TEST(InputControls, StepperStaysWithinItsBounds) {
    Held<std::int64_t> minute(58);
    auto tree = render([&] {
        return View(Stepper(Text(std::to_string(minute.value->get())), minute.binding(), {.lower = 0, .upper = 59}));
    });
    EXPECT_EQ(tree.find(byRole(Role::stepper)).element().kind(), NodeKind::stack);
    // One step from 58 reaches the upper bound, 59, which switches Increment off; a tap on it then
    // reports false and writes nothing.
    EXPECT_TRUE(tree.find(byLabel("Increment")).tap());
    EXPECT_EQ(minute.value->peek(), 59);
    EXPECT_FALSE(tree.find(byLabel("Increment")).isEnabled());
    EXPECT_FALSE(tree.find(byLabel("Increment")).tap());
    EXPECT_EQ(minute.value->peek(), 59);

    minute.value->set(1);
    EXPECT_TRUE(tree.find(byLabel("Decrement")).tap());
    EXPECT_EQ(minute.value->peek(), 0);
    EXPECT_FALSE(tree.find(byLabel("Decrement")).isEnabled());
    EXPECT_TRUE(tree.find(byLabel("Increment")).isEnabled());
    EXPECT_NE(tree.html().find("role=\"group\""), std::string::npos);

    // A value outside the bounds steps back inside them.
    minute.value->set(75);
    // The value is brought into range before the step: 75 becomes 59, then 58. Stepping first
    // would give 74 and end at 59.
    EXPECT_TRUE(tree.find(byLabel("Decrement")).tap());
    EXPECT_EQ(minute.value->peek(), 58);
}

TEST(InputControls, DatePickersShowAndTakeLocalTimes) {
    // Has to come before the first local() call. Berlin's clocks jump from 02:00 to 03:00 on 29
    // March 2026, the day used here.
    InZone zone("Europe/Berlin");
    const base::Date morning = local({2026, 3, 29}, 9, 30);
    // The 17 seconds show in neither field, but they let the exact comparison below prove that an
    // edit drops them.
    Held<base::Date> moment(morning + std::chrono::seconds(17));
    auto tree = render([&] {
        // Both pickers share one binding, so an edit in either moves the moment the other shows.
        return VStack({View(DatePicker("Time", moment.binding(), DatePickerComponents::hourAndMinute)),
                       View(DatePicker("At", moment.binding(), DatePickerComponents::dateAndHourAndMinute))});
    });
    auto time = tree.find(byLabel("Time"));
    auto at = tree.find(byLabel("At"));
    EXPECT_EQ(time.fieldText(), "09:30");
    EXPECT_EQ(at.fieldText(), "2026-03-29T09:30");

    // Only the time of day changes, and the seconds go.
    EXPECT_TRUE(time.setText("00:31"));
    EXPECT_EQ(moment.value->peek(), local({2026, 3, 29}, 0, 31));
    EXPECT_EQ(tree.find(byLabel("Time")).fieldText(), "00:31");
    // 02:30 does not exist that night in Berlin: the first time after the gap.
    EXPECT_TRUE(time.setText("02:30"));
    EXPECT_EQ(tree.find(byLabel("Time")).fieldText(), "03:00");

    // The longer field replaces the day along with the time.
    EXPECT_TRUE(at.setText("2027-01-02T18:05"));
    EXPECT_EQ(moment.value->peek(), local({2027, 1, 2}, 18, 5));
    // Each string is wrong for both pickers: an hour past 23, an hour without its leading zero, a
    // 30 February, a thirteenth month, a space where the T belongs. The moment must stay as it was
    // after every one.
    for (const char* wrong : {"", "25:00", "9:30", "2027-02-30T10:00", "2027-13-01T10:00", "2027-01-02 18:05"}) {
        SCOPED_TRACE(wrong);
        at.setText(wrong);
        time.setText(wrong);
        EXPECT_EQ(moment.value->peek(), local({2027, 1, 2}, 18, 5));
    }
    std::string html = tree.html();
    EXPECT_NE(html.find("type=\"time\""), std::string::npos);
    EXPECT_NE(html.find("type=\"datetime-local\""), std::string::npos);
    EXPECT_NE(html.find("value=\"2027-01-02T18:05\""), std::string::npos);
}

TEST(InputControls, SegmentedControlChoosesOneSegment) {
    Held<std::string> mode("runs");
    auto tree = render([&] {
        // Each segment pairs an id with a title. The binding holds the id, so "runs" selects the
        // segment titled "Runs (3)".
        return View(SegmentedControl("Mode", {{"editor", "Editor"}, {"runs", "Runs (3)"}}, mode.binding(), ControlSize::small));
    });
    EXPECT_EQ(tree.find(byRole(Role::radioGroup)).accessibilityLabel(), "Mode");
    auto segments = tree.findAll(byRole(Role::radioButton));
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_FALSE(segments[0].isSelected());
    EXPECT_TRUE(segments[1].isSelected());
    EXPECT_EQ(segments[1].isChecked(), true);
    // Tapping the title is enough to choose its segment, and the id "editor" is what gets written.
    EXPECT_TRUE(tree.find(byText("Editor")).tap());
    EXPECT_EQ(mode.value->peek(), "editor");
    EXPECT_TRUE(tree.find(byLabel("Editor")).isSelected());
    EXPECT_EQ(tree.find(byText("Editor")).font().size, 11);

    // An id that no segment carries leaves them all unselected; there is no falling back to the
    // first.
    mode.value->set("gone");
    for (const Node& segment : tree.findAll(byRole(Role::radioButton))) EXPECT_FALSE(segment.isSelected());
    std::string html = tree.html();
    EXPECT_NE(html.find("role=\"radiogroup\""), std::string::npos);
    EXPECT_NE(html.find("role=\"radio\""), std::string::npos);
}

TEST(InputControls, SelectableListHighlightsAndSelectsRows) {
    Held<std::optional<std::string>> picked(std::string("b"));
    auto tree = render([&] {
        std::vector<SelectableRow> rows;
        for (std::string id : {"a", "b", "c"}) rows.push_back({id, Text("Run " + id)});
        return View(SelectableList(std::move(rows), picked.binding()));
    });
    EXPECT_EQ(tree.find(byRole(Role::list)).kind(), NodeKind::scrollView);
    auto rows = tree.findAll(byRole(Role::row));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[1].isSelected());
    EXPECT_FALSE(rows[0].isSelected());
    EXPECT_TRUE(tree.find(byText("Run c")).tap());
    EXPECT_EQ(picked.value->peek(), std::optional<std::string>("c"));
    // Looked up again after the tap, so the check reads the rows as drawn for the new selection.
    EXPECT_TRUE(tree.findAll(byRole(Role::row))[2].isSelected());
    EXPECT_FALSE(tree.findAll(byRole(Role::row))[1].isSelected());

    picked.value->set(std::nullopt);
    for (const Node& row : tree.findAll(byRole(Role::row))) EXPECT_FALSE(row.isSelected());
}

TEST(InputControls, AListOfSectionsFollowsTheArrowsAndTakesTheDeleteKey) {
    Held<std::optional<std::string>> picked(std::nullopt);
    int deletes = 0;
    auto tree = render([&] {
        std::vector<ListSection> sections;
        sections.push_back({"global", Text("Global"), {{"g", Text("Instructions")}}});
        // This section has no heading, and its row is not one to select: of the four rows built,
        // three are counted below, and the arrows go from g straight to p1.
        sections.push_back({"lib", std::nullopt, {{"", Text("My library")}}});
        sections.push_back({"root", Text("Prompts"), {{"p1", Text("First")}, {"p2", Text("Second")}}});
        SelectableList list(std::move(sections), picked.binding());
        list.rowSize = ListRowSize::small;
        list.onDelete = [&deletes] { ++deletes; };
        return View(std::move(list));
    });
    EXPECT_TRUE(tree.find(byText("Prompts")).isHeader());
    EXPECT_EQ(tree.find(byText("First")).font().size, 11) << "small rows";
    ASSERT_EQ(tree.findAll(byRole(Role::row)).size(), 3u) << "a heading row is no row to select";

    const KeyPress down{KeyEquivalent::downArrow(), EventModifiers::none}, up{KeyEquivalent::upArrow(), EventModifiers::none};
    // One press: the selection set beforehand, the one expected afterwards, and whether the list
    // should report the key as taken. At an end the selection stays and the key is not taken.
    struct Step {
        KeyPress key;
        std::optional<std::string> before, after;
        bool taken;
    };
    // Nothing selected: either arrow selects the first row; no wrapping round at the ends; a
    // selection no longer shown starts again at the first row.
    for (const Step& step : {Step{up, std::nullopt, "g", true}, Step{down, std::nullopt, "g", true}, Step{down, "g", "p1", true},
                             Step{down, "p1", "p2", true}, Step{down, "p2", "p2", false}, Step{up, "p2", "p1", true},
                             Step{up, "g", "g", false}, Step{down, "gone", "g", true}}) {
        // Set anew for each step, so no step depends on where the one before it ended.
        picked.value->set(step.before);
        EXPECT_EQ(tree.key(step.key), step.taken) << step.before.value_or("none");
        EXPECT_EQ(picked.value->peek(), step.after) << step.before.value_or("none");
    }
    // The last step left g selected. The list only calls the action for the delete key; the
    // selection stays on the first row.
    EXPECT_TRUE(tree.key(KeyPress{KeyEquivalent::deleteKey(), EventModifiers::none}));
    EXPECT_EQ(deletes, 1);
    EXPECT_TRUE(tree.findAll(byRole(Role::row))[0].isSelected());
}

TEST(InputControls, DroppedFilesArriveAsTheirBytesUnderTheirNames) {
    std::vector<DroppedFile> got;
    bool takes = true;
    auto tree = render([&] {
        // The action's return value becomes the result of the drop. It captures got and takes by
        // reference, so both are declared before the tree.
        return onFileDrop(Text("Drop here"), [&](const std::vector<DroppedFile>& files) {
            got = files;
            return takes;
        });
    });
    PasteboardItem first, second, text;
    addDroppedFile(first, {"a.vexoautomation", {'{', '}'}});
    addDroppedFile(second, {"notes.txt", {'h', 'i'}});
    text.emplace("public.utf8-plain-text", std::vector<std::uint8_t>{'x'});
    auto target = tree.find(byText("Drop here"));
    // The text item between the two files is passed over, and the files keep the order they were
    // dropped in.
    EXPECT_TRUE(target.drop({first, text, second}));
    EXPECT_EQ(got, (std::vector<DroppedFile>{{"a.vexoautomation", {'{', '}'}}, {"notes.txt", {'h', 'i'}}}));

    // A drop without files never reaches the action; a refusal is the action's.
    got.clear();
    EXPECT_FALSE(target.drop({text}));
    EXPECT_TRUE(got.empty());
    takes = false;
    EXPECT_FALSE(target.drop({second}));
    // One file in got shows that the action did run and that the false came from it, unlike the
    // drop of text above.
    EXPECT_EQ(got.size(), 1u);
    EXPECT_NE(tree.html().find("data-on=\"drop\""), std::string::npos);
}

TEST(InputControls, TextEditorsTakeLinesAndDrawATextArea) {
    Held<std::string> text("a <b>");
    auto tree = render([&] { return TextEditor(text.binding()).accessibilityLabel("Instructions"); });
    auto editor = tree.find(byLabel("Instructions"));
    EXPECT_EQ(editor.fieldText(), "a <b>");
    // The line break must reach the value unchanged.
    EXPECT_TRUE(editor.setText("first\nsecond"));
    EXPECT_EQ(text.value->peek(), "first\nsecond");
    std::string html = tree.html();
    EXPECT_NE(html.find("<textarea"), std::string::npos);
    // The parser drops the line feed right after the tag, so the text keeps its own first line.
    EXPECT_NE(html.find(">\nfirst\nsecond</textarea>"), std::string::npos);
    // Text that looks like markup must be escaped in the HTML; written raw, it would no longer be
    // plain text.
    text.value->set("<script>");
    EXPECT_EQ(tree.html().find("<script>"), std::string::npos);
}
