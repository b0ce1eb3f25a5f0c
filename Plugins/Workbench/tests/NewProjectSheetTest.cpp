// The New Project sheet, headless: the name's notes and Create's enablement, the signed-out and
// signed-in rows, Create handing the request over and opening the page, a failure kept on the
// sheet, and the folder panel.

#include "Hosting/Hosting.h"
#include "Hosting/Describe.h"
#include "NewProject/NewProjectSheet.h"
#include "WorkbenchFixture.h"

#include "Testing/FakeAccount.h"
#include "UI/Services/Dialogs.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vexo::workbench {
namespace {

using ui::byLabel;
using ui::byText;

// Drives the New Project sheet against a real Hosting and a fake account, typing and tapping by
// label and then reading what Hosting was asked to do. The fixture puts the account, the project
// patterns and the folders in place before Hosting is made, so a sheet opens with ~/code as its
// location. A successful Create puts an entry in hosting->setups at once and calls the close
// callback, which the tests count. The run behind that entry goes on in the loop, so tests that
// create a project wait for it before they end.
struct Sheet : ::testing::Test, testing::WorkbenchFixture {
    std::shared_ptr<vexo::testing::FakeAccount> account = std::make_shared<vexo::testing::FakeAccount>();
    std::shared_ptr<Hosting> hosting;
    int closed = 0;

    Sheet() {
        host->accountService = account;
        projects->patternList = std::vector<std::string>{"~/code/*"};
        // A folder and a plain file under the default location, for the names that must be refused
        // because something is already there.
        std::filesystem::create_directories(git.root() / "home" / "code" / "taken");
        std::ofstream(git.root() / "home" / "code" / "file") << "x";
        started();
        hosting = Hosting::make(scope);
    }
    // The dialogs are shared by the whole process, so a panel left open by one test would
    // otherwise be at the front in the next.
    ~Sheet() override { ui::Dialogs::shared().withdrawAllForTesting(); }
    ui::Rendered sheet() {
        return show(NewProjectSheet(model, hosting, [this] { ++closed; }));
    }
    void signIn() {
        account->setState(SignInState::signedIn(Account{"42", "ada", std::string("Ada"), std::nullopt, std::nullopt,
                                                        {URL("https://api.forgely.test"), URL("https://forgely.test"),
                                                         URL("https://forgely.test")}}));
        // Lets the sheet and Hosting hear of the new state before the test looks at either.
        loop.loop.runUntilIdle();
    }
};

TEST_F(Sheet, TheNameDecidesItsNoteAndWhetherCreateRuns) {
    auto view = sheet();
    EXPECT_EQ(view.find(byLabel("Name")).fieldText(), "");
    EXPECT_TRUE(view.find(byText("~/code")).exists());
    EXPECT_FALSE(view.find(byLabel("Create")).isEnabled());
    // Submitting from the field is a second way to create, and it must respect the same check as
    // the disabled button.
    view.find(byLabel("Name")).submit();
    EXPECT_TRUE(hosting->setups.peek().empty());

    const std::string invalid = "Letters, digits, dots, dashes and underscores.";
    struct Case {
        std::string name;
        std::optional<std::string> note;
    };
    // The pairs mark the edges: 101 letters fail and 100 pass, and ".." is refused although dots
    // are allowed. A file blocks a name just as a folder does.
    for (const Case& c : {Case{"a b", invalid}, Case{"a/b", invalid}, Case{"café", invalid}, Case{"..", invalid},
                          Case{std::string(101, 'a'), invalid}, Case{"taken", "~/code/taken already exists."},
                          Case{"file", "~/code/file already exists."}, Case{std::string(100, 'a'), std::nullopt},
                          Case{"Demo.Site", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        auto view = sheet();  // a field takes typing at its end: each name on a fresh sheet
        view.find(byLabel("Name")).type(c.name);
        EXPECT_EQ(view.find(byLabel("Create")).isEnabled(), !c.note);
        EXPECT_EQ(view.find(byText(invalid)).exists(), c.note == invalid);
        if (c.note && *c.note != invalid) {
            EXPECT_TRUE(view.find(byText(*c.note)).exists());
        }
        // Submitted just for refused names, so setups must stay empty through the whole loop; a
        // good name would start a project here.
        if (c.note) {
            view.find(byLabel("Name")).submit();
            EXPECT_TRUE(hosting->setups.peek().empty());
        }
    }
}

TEST_F(Sheet, SignedOutItOffersSignInAndMakesALocalProject) {
    auto view = sheet();
    EXPECT_FALSE(view.find(byText("Visibility")).exists());
    EXPECT_TRUE(view.find(byText("Sign in to give it a repo and production. Signed out, it's made on this computer only."))
                    .exists());
    EXPECT_TRUE(view.find(byLabel("Sign In\u2026")).tap());
    EXPECT_NE(std::ranges::find(account->calls, "signIn"), account->calls.end());

    account->setState(SignInState::waiting("WXYZ-1234", URL("https://forgely.test/device"), Date()));
    loop.loop.runUntilIdle();
    EXPECT_TRUE(view.find(byText("Enter WXYZ-1234 in your browser to sign in.")).exists());
    account->setState(SignInState::checking());
    loop.loop.runUntilIdle();
    EXPECT_TRUE(view.find(byText("Signing in\u2026")).exists());
    // A failed sign-in must leave the sheet usable, as the local Create below goes on in the same
    // view.
    account->setState(SignInState::failed("no"));
    loop.loop.runUntilIdle();

    view.find(byLabel("Name")).type("Local");
    EXPECT_TRUE(view.find(byLabel("Create")).tap());
    std::string path = (git.root() / "home" / "code" / "Local").string();
    ASSERT_TRUE(hosting->setups.peek().contains(path));
    // With no Visibility row shown, the request still carries "private", and hosting is off.
    EXPECT_EQ(hosting->setups.peek().at(path).request, (SetupRequest{"Local", "~/code", false, "private"}));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(model->focused(), path);
    // Lets the run finish while the fixture still exists; its outcome is not what is tested.
    until([&] { return !hosting->setups.peek().contains(path); });
}

TEST_F(Sheet, SignedInItPreviewsTheRepoAndSendsTheVisibility) {
    signIn();
    auto view = sheet();
    EXPECT_TRUE(view.find(byText("Visibility")).exists());
    EXPECT_FALSE(view.find(byLabel("Sign In\u2026")).exists());
    // Until something is typed, "name" stands in for the project in both places.
    EXPECT_TRUE(view.find(byText("Repo ada/name, deployed to name.ada.forgely.page")).exists());
    view.find(byLabel("Name")).type("Demo.Site");
    // The repo keeps the typed case while the deployed address is in lower case: Demo.Site becomes
    // demo.site.
    EXPECT_TRUE(view.find(byText("Repo ada/Demo.Site, deployed to demo.site.ada.forgely.page")).exists());
    EXPECT_TRUE(view.find(byLabel("Public")).tap());
    EXPECT_TRUE(view.find(byLabel("Create")).tap());
    std::string path = (git.root() / "home" / "code" / "Demo.Site").string();
    ASSERT_TRUE(hosting->setups.peek().contains(path));
    EXPECT_EQ(hosting->setups.peek().at(path).request, (SetupRequest{"Demo.Site", "~/code", true, "public"}));
    // Either ending will do here: the set-up is gone, or it has stopped and stays listed.
    until([&] {
        auto found = hosting->setups.peek().find(path);
        return found == hosting->setups.peek().end() || !found->second.running();
    });
}

TEST_F(Sheet, AFailedCreateStaysOnTheSheetAndAChosenFolderIsTheNewLocation) {
    auto view = sheet();
    EXPECT_TRUE(view.find(byLabel("Choose\u2026")).tap());
    auto& dialogs = ui::Dialogs::shared();
    auto front = dialogs.front();
    ASSERT_TRUE(front);
    const auto& panel = std::get<ui::OpenPanel>(front->request);
    EXPECT_EQ(panel.prompt, "Choose");
    EXPECT_FALSE(panel.canChooseFiles);
    // The panel gets the real path behind the ~/code shown on the sheet.
    EXPECT_EQ(panel.directory, git.root() / "home" / "code");
    std::filesystem::path gone = git.root() / "home" / "code" / "gone";
    std::filesystem::create_directory(gone);
    EXPECT_TRUE(dialogs.choose(front->id, {gone}));
    EXPECT_TRUE(view.find(byText("~/code/gone")).exists());
    // The chosen folder turns into a file: the sheet sees nothing at the name, but it cannot be made.
    std::filesystem::remove(gone);
    std::ofstream(gone) << "x";

    view.find(byLabel("Name")).type("Inside");
    EXPECT_TRUE(view.find(byLabel("Create")).tap());
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(hosting->setups.peek().empty());
    EXPECT_EQ(view.find(byLabel("Name")).fieldText(), "Inside");
    EXPECT_TRUE(view.find(byText("~/code/gone")).exists());
    std::string why;
    // Makes the same request directly to learn the error's wording, so the test need not spell out
    // a message that may come from the system. If nothing were thrown, why would stay empty and
    // the assertion below would stop the test.
    try {
        hosting->make({"Inside", gone.string(), false, "private"});
    } catch (...) {
        why = describeHostingError(std::current_exception());
    }
    ASSERT_FALSE(why.empty());
    EXPECT_TRUE(view.find(byText(why)).exists()) << why;
}

}  // namespace
}  // namespace vexo::workbench
