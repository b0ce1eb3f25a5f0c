// The setup section, headless: when it shows, its sentence, the step texts, the buttons and the
// activity line.

#include "Hosting/Hosting.h"
#include "NewProject/SetupSection.h"
#include "WorkbenchFixture.h"

#include <gtest/gtest.h>

namespace vexo::workbench {
namespace {

using ui::byID;
using ui::byLabel;
using ui::byText;

// Puts setups and activities straight into a Hosting, keyed by project path, and checks what
// SetupSection shows for that path. Most states are set by hand, so no real work has to reach
// them; only the retry at the end starts some. The buttons act back on the same Hosting, and the
// tests read the outcome from its setups.
struct Section : ::testing::Test, testing::WorkbenchFixture {
    std::shared_ptr<Hosting> hosting;

    Section() {
        // This must come first: it creates the scope that Hosting::make is given, which is null
        // until then.
        started();
        hosting = Hosting::make(scope);
    }
    HostingSetup setup(bool host, std::vector<SetupStep::State> states) {
        HostingSetup made{{"Demo", "~/code", host, "private"}, Hosting::steps(host)};
        // States fill the steps from the front, and steps beyond them keep the state
        // Hosting::steps gave them. Done and Running, for example, touch steps 0 and 1 only. There
        // must not be more states than steps, as the index is not checked.
        for (std::size_t i = 0; i < states.size(); ++i) made.steps[i].state = states[i];
        return made;
    }
};

TEST_F(Section, ItShowsForASetUpOrAnActivityWithTheirTexts) {
    EXPECT_FALSE(SetupSection::shows(*hosting, "/p"));
    // Setting replaces the whole map. An activity is enough to show the section without any setup,
    // and one still working offers no retry.
    hosting->activity.set({{"/p", {HostingActivity::Kind::working, "Deploying\u2026"}}});
    EXPECT_TRUE(SetupSection::shows(*hosting, "/p"));
    auto view = show(SetupSection(hosting, "/p"));
    EXPECT_TRUE(view.find(byText("Deploying\u2026")).exists());
    EXPECT_FALSE(view.find(byLabel("Try Again")).exists());
    hosting->activity.set({{"/p", {HostingActivity::Kind::failed, "The server refused (403): Forbidden"}}});
    loop.loop.runUntilIdle();
    EXPECT_TRUE(show(SetupSection(hosting, "/p")).find(byText("The server refused (403): Forbidden")).isTextSelectable());

    using S = SetupStep;
    struct Case {
        HostingSetup setup;
        std::string sentence;
    };
    // The sentence follows the first step that is not done. With step 2 running it also speaks of
    // the deploy still to come, and with steps 2 and 3 both failed it names step 2, Create the
    // repo, and leaves out the later one.
    for (const Case& c : {Case{setup(false, {S::Done{}, S::Running{}}), "Making its first commit."},
                          Case{setup(true, {S::Done{}, S::Done{}, S::Running{}}),
                               "Making its repo and deploying it. You can start working; nothing here waits on it."},
                          Case{setup(true, {S::Done{}, S::Done{}, S::Failed{"Not signed in."}, S::Failed{"later"}}),
                               "Create the repo didn't work. Everything before it is done, and the folder is ready to work in."}}) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(SetupSection::status(c.setup), c.sentence);
    }
}

TEST_F(Section, FailedStepsShowTheirTextAndTheButtonsRetryOrDismiss) {
    using S = SetupStep;
    HostingSetup failed = setup(true, {S::Done{}, S::Done{}, S::Failed{"Not signed in."}, S::Waiting{}, S::Waiting{}});
    failed.steps[0].detail = "~/code/Demo";
    failed.steps[2].detail = "ada/Demo";
    // This folder must not exist: the retry at the end relies on git failing in it.
    hosting->setups.set({{"/nowhere/Demo", failed}});
    auto view = show(SetupSection(hosting, "/nowhere/Demo"));
    EXPECT_TRUE(view.find(byText("Create the repo didn't work. Everything before it is done, and the folder is ready to work in."))
                    .exists());
    // A step's failure and its detail can be selected and copied; its title cannot.
    EXPECT_TRUE(view.find(byID("folder")).find(byText("~/code/Demo")).isTextSelectable());
    EXPECT_TRUE(view.find(byID("project")).find(byText("Not signed in.")).isTextSelectable());
    EXPECT_FALSE(view.find(byText("Create the repo")).isTextSelectable());
    EXPECT_FALSE(view.find(byID("project")).find(byText("ada/Demo")).exists()) << "a failure hides the detail";
    EXPECT_EQ(view.find(byLabel("Dismiss")).help(), "Stop showing this. The project stays as far as it was made.");

    EXPECT_TRUE(view.find(byLabel("Dismiss")).tap());
    // Dismissing erases the entry itself. With no activity for the path either, the section has
    // nothing left to show.
    EXPECT_FALSE(hosting->setups.peek().contains("/nowhere/Demo"));
    EXPECT_FALSE(SetupSection::shows(*hosting, "/nowhere/Demo"));

    // A running step offers no retry. The same setup with that step waiting, so that nothing runs,
    // does offer one, even though nothing has failed.
    hosting->setups.set({{"/nowhere/Demo", setup(false, {S::Done{}, S::Running{}})}});
    EXPECT_FALSE(show(SetupSection(hosting, "/nowhere/Demo")).find(byLabel("Try Again")).exists());
    hosting->setups.set({{"/nowhere/Demo", setup(false, {S::Done{}, S::Waiting{}})}});
    auto waiting = show(SetupSection(hosting, "/nowhere/Demo"));
    EXPECT_TRUE(waiting.find(byLabel("Try Again")).tap());
    // The retry finishes later, so the test waits for either outcome: the entry gone or a failure
    // recorded. The contains check comes first because at() throws for a missing key.
    EXPECT_TRUE(until([&] { return !hosting->setups.peek().contains("/nowhere/Demo") ||
                                   hosting->setups.peek().at("/nowhere/Demo").failure(); }));
    // Only the failure is right here. Had the retry succeeded and removed the entry, at() would
    // throw and fail the test.
    EXPECT_TRUE(hosting->setups.peek().at("/nowhere/Demo").failure()->why.starts_with("git init: "))
        << "the retried commit runs git in the missing folder";
}

}  // namespace
}  // namespace vexo::workbench
