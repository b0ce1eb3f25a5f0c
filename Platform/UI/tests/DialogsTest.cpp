// Modal dialogs: answering alerts through their rendered view, and what open and save panels
// accept as the person's choice.

#include "UI/Driver.h"
#include "UI/Services/Dialogs.h"
#include "UI/Services/PresentedDialog.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace vexo::ui;
namespace fs = std::filesystem;

namespace {

// The dialogs are one shared object for the whole process, so whatever a test leaves waiting would
// be the front dialog of the next one. The destructor withdraws them instead of answering, because
// their callbacks refer to locals of a test body that has already ended.
struct DialogsTest : ::testing::Test {
    ~DialogsTest() override { Dialogs::shared().withdrawAllForTesting(); }

    vexo::testing::ScratchFolder folder;
    Dialogs& dialogs = Dialogs::shared();

    // Makes a real file of one byte, with its parent folders, since the panels check what they are
    // given against the disk.
    fs::path file(const std::string& name) {
        fs::path path = folder.path() / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path;
    }
};

}  // namespace

TEST_F(DialogsTest, AnAlertWaitsUntilOneOfItsButtonsEndsIt) {
    // The second alert adds 10 to its button, so one list shows both which alert answered and in
    // what order: 1 is the second button of the first alert, 10 the first button of the second.
    std::vector<std::size_t> answers;
    dialogs.alert({"Thread is running elsewhere", "Resuming it here starts a second one.", {"Cancel", "Resume Here Anyway"}},
                  [&](std::size_t button) { answers.push_back(button); });
    dialogs.alert({"Couldn't move Notes", "It's already filed there."}, [&](std::size_t button) { answers.push_back(10 + button); });

    auto tree = render(PresentedDialog{});
    EXPECT_TRUE(tree.find(byText("Thread is running elsewhere")).exists());
    EXPECT_TRUE(tree.find(byText("Resuming it here starts a second one.")).exists());
    EXPECT_FALSE(tree.find(byText("Couldn't move Notes")).exists());  // the oldest first
    EXPECT_FALSE(dialogs.cancel(dialogs.front()->id));                // only its buttons end an alert
    EXPECT_TRUE(tree.find(byLabel("Resume Here Anyway")).tap());
    EXPECT_EQ(answers, std::vector<std::size_t>{1});

    // The next one shows; an alert without buttons has "OK", and Return picks the first button.
    EXPECT_TRUE(tree.find(byLabel("OK")).exists());
    // With "OK" as the only button, index 1 is out of range. The refusal leaves the alert waiting,
    // which the Return below depends on.
    EXPECT_FALSE(dialogs.answer(dialogs.front()->id, 1));
    EXPECT_TRUE(tree.key({KeyEquivalent::returnKey(), EventModifiers::none}));
    EXPECT_EQ(answers, (std::vector<std::size_t>{1, 10}));
    // With nothing left waiting, the presenting view renders nothing at all.
    EXPECT_FALSE(tree.root().exists());
}

TEST_F(DialogsTest, AWithdrawnDialogNeverAnswers) {
    bool called = false;
    std::uint64_t id = dialogs.open({}, [&](std::vector<fs::path>) { called = true; });
    dialogs.withdraw(id);
    EXPECT_TRUE(dialogs.pending().empty());
    // The file offered exists, but the id no longer belongs to a waiting dialog, so the choice is
    // refused and the callback stays silent.
    EXPECT_FALSE(dialogs.choose(id, {file("a.txt")}));
    EXPECT_FALSE(called);
}

TEST_F(DialogsTest, AnOpenPanelTakesOnlyAChoiceThatFitsIt) {
    fs::path notes = file("notes.md");
    // The upper-case extension is deliberate: it has to match the allowed type "png" regardless of
    // case.
    fs::path image = file("shot.PNG");
    fs::path project = folder.path() / "project";
    fs::create_directories(project);
    OpenPanel files{.allowedTypes = {"png", "md"}};
    // The prompt becomes the label of the confirming button, which is tapped by that name further
    // down.
    OpenPanel folders{.canChooseFiles = false, .canChooseDirectories = true, .prompt = "Move Here"};
    OpenPanel pdfs{.allowedTypes = {"pdf"}};
    struct Case {
        const char* what;
        const OpenPanel& panel;
        std::vector<fs::path> chosen;
        std::optional<std::vector<fs::path>> accepted;
    };
    // An accepted choice comes back as cleaned paths, a refused one as no value. "project/sub/.."
    // is accepted as "project" although "sub" was never created, so the path is tidied before the
    // disk is asked.
    for (const Case& c : {
             Case{"a file of an allowed type", files, {image}, std::vector<fs::path>{image}},
             Case{"a folder where files are asked for", files, {project}, std::nullopt},
             Case{"a folder", folders, {project / "sub" / ".."}, std::vector<fs::path>{project}},
             Case{"a file where folders are asked for", folders, {notes}, std::nullopt},
             Case{"two where one is asked for", files, {notes, image}, std::nullopt},
             Case{"a relative path", files, {"notes.md"}, std::nullopt},
             Case{"a missing file", files, {folder.path() / "gone.md"}, std::nullopt},
             Case{"another type", pdfs, {notes}, std::nullopt},
             Case{"nothing", files, {}, std::nullopt},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(acceptedChoice(c.panel, c.chosen), c.accepted);
    }

    std::vector<std::vector<fs::path>> received;
    std::uint64_t id = dialogs.open(folders, [&](std::vector<fs::path> chosen) { received.push_back(chosen); });
    EXPECT_FALSE(dialogs.choose(id, {notes}));
    EXPECT_EQ(dialogs.front()->id, id);  // a refused choice leaves the panel waiting
    auto tree = render(PresentedDialog{});
    // The path typed into the panel's field is what the confirming button then submits as the
    // choice.
    tree.find(byRole(Role::textField)).type(project.string());
    EXPECT_TRUE(tree.find(byLabel("Move Here")).tap());
    // The tree rendered earlier is used again: it has to show the new panel without another
    // render.
    id = dialogs.open(folders, [&](std::vector<fs::path> chosen) { received.push_back(chosen); });
    EXPECT_TRUE(tree.find(byLabel("Cancel")).tap());
    // Cancel answers with an empty list, which acceptedChoice would refuse as a choice, so the
    // callback can tell the two apart. The refused file left no entry.
    EXPECT_EQ(received, (std::vector<std::vector<fs::path>>{{project}, {}}));
}

TEST_F(DialogsTest, ASavePanelTakesANewNameInAnExistingFolder) {
    fs::path existing = file("report.csv");
    SavePanel csv{.nameFieldValue = "report", .allowedTypes = {"csv"}};
    // A missing extension is added from the allowed types, so "out" becomes "out.csv".
    EXPECT_EQ(acceptedSave(csv, folder.path() / "out"), folder.path() / "out.csv");
    // A file that already exists is accepted as the target, and its extension is not added twice.
    EXPECT_EQ(acceptedSave(csv, existing), existing);
    // The folder must exist already; the panel does not create it. The next two lines refuse a
    // relative path and a path that is itself a folder.
    EXPECT_EQ(acceptedSave(csv, folder.path() / "missing" / "out.csv"), std::nullopt);
    EXPECT_EQ(acceptedSave(csv, "out.csv"), std::nullopt);
    EXPECT_EQ(acceptedSave(SavePanel{}, folder.path()), std::nullopt);

    // The outer optional says whether the callback ran at all, the inner one whether it was given
    // a path.
    std::optional<std::optional<fs::path>> received;
    std::uint64_t id = dialogs.save(csv, [&](std::optional<fs::path> path) { received = path; });
    EXPECT_FALSE(dialogs.choose(id, {existing}));  // not an open panel
    EXPECT_TRUE(dialogs.chooseSave(id, folder.path() / "next"));
    // The callback gets the completed path, not the text that was passed in.
    EXPECT_EQ(received, std::optional<fs::path>(folder.path() / "next.csv"));
}

TEST_F(DialogsTest, AnAlertWithFieldsFocusesTheFirstAndAnswersWithTheirTexts) {
    std::vector<AlertAnswer> answers;
    // The first text of each field pair shows up as its placeholder.
    Alert start{.message = "Start Timer",
                .informative = "Minutes, and a label if you like.",
                .buttons = {"Start", "Cancel"},
                .textFields = {{"Minutes", ""}, {"Label (optional)", ""}}};
    dialogs.alert(start, [&](AlertAnswer answer) { answers.push_back(std::move(answer)); });

    auto tree = render(PresentedDialog{});
    std::vector<Node> fields = tree.findAll(byRole(Role::textField));
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_TRUE(fields[0].isFocused());
    EXPECT_NE(tree.html().find("placeholder=\"Label (optional)\""), std::string::npos);
    // The comma is kept as typed: the dialog hands over plain text and leaves reading it as a
    // number to the caller.
    EXPECT_TRUE(fields[0].type("2,5"));
    EXPECT_TRUE(fields[1].type("Tea"));
    EXPECT_TRUE(tree.key({KeyEquivalent::returnKey(), EventModifiers::none}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].button, 0u);
    EXPECT_EQ(answers[0].texts, (std::vector<std::string>{"2,5", "Tea"}));

    // The next alert starts empty, its first field focused again; Cancel still hands the texts on.
    dialogs.alert(start, [&](AlertAnswer answer) { answers.push_back(std::move(answer)); });
    // The earlier nodes belonged to the answered alert, so the fields are fetched again.
    fields = tree.findAll(byRole(Role::textField));
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].fieldText(), "");
    EXPECT_TRUE(fields[0].isFocused());
    EXPECT_TRUE(tree.find(byLabel("Cancel")).tap());
    EXPECT_EQ(answers.back().button, 1u);
    EXPECT_EQ(answers.back().texts, (std::vector<std::string>{"", ""}));
    // An alert without fields refuses a text for index 0. It is left unanswered here, and the
    // fixture withdraws it.
    EXPECT_FALSE(dialogs.setFieldText(dialogs.alert({"No fields"}, [](std::size_t) {}), 0, "x"));
}

// Return in a field, as the page sends it (a submit of the field), presses the default button:
// from either field, with the texts typed.
TEST_F(DialogsTest, ReturnInAnAlertsFieldPressesItsDefaultButton) {
    std::vector<AlertAnswer> answers;
    Alert start{.message = "Start Timer", .buttons = {"Start", "Cancel"}, .textFields = {{"Minutes", ""}, {"Label", ""}}};
    // Rendered while no dialog is waiting; the alerts opened in the loop must appear in this same
    // tree.
    auto tree = render(PresentedDialog{});
    for (std::size_t field = 0; field < 2; ++field) {
        SCOPED_TRACE(field);
        dialogs.alert(start, [&](AlertAnswer answer) { answers.push_back(std::move(answer)); });
        std::vector<Node> fields = tree.findAll(byRole(Role::textField));
        ASSERT_EQ(fields.size(), 2u);
        EXPECT_TRUE(fields[0].type("3"));
        // The text always goes into the first field while the submit comes from either one. In the
        // second round this proves that submitting the empty field still delivers the "3" from the
        // other.
        EXPECT_TRUE(fields[field].submit());
        // Grows by exactly one per round, so a submit answers its alert once.
        ASSERT_EQ(answers.size(), field + 1);
        EXPECT_EQ(answers.back().button, 0u);
        EXPECT_EQ(answers.back().texts, (std::vector<std::string>{"3", ""}));
    }
}
