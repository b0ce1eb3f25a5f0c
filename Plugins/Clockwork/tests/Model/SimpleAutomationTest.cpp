// The simple form: which automations read as simple, what a form writes, titles, folder names,
// own folders and the form's texts.

#include "tests/ModelBuilders.h"

#include "Model/SimpleAutomation.h"

#include "TestSupport/ScratchFolder.h"

#include <filesystem>

namespace vexo::clockwork {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::Place;
using V = NodeValue;

// Gives each test a scratch home folder, Berlin time and a fixed now, so that folders the form
// creates stay out of the real home and dates can be written out. `home` is declared before
// `homeVariable` because the variable's value is taken from it when the members are built in
// order.
class SimpleForm : public ::testing::Test {
protected:
    vexo::testing::ScratchFolder home;
    vexo::testing::ScopedEnvironment homeVariable{"HOME", home.path().string()};
    Place place{"Europe/Berlin"};
    Date now = at("2026-01-15T09:00:00Z");  // a Thursday, 10:00 in Berlin

    // A trigger wired to an agent, with a folder step when `folder` is given.
    Automation shaped(Node trigger, NodeValues agentValues = {}, std::optional<std::string> folder = std::nullopt) {
        Node agent = testing::step(NodeKind::agent, std::move(agentValues));
        Automation automation = testing::automationOf({trigger, agent}, now);
        // The trigger is step 0 and the agent step 1, with the folder added after them as step 2.
        // Tests index by these places until apply() puts the steps in its own order.
        automation.edges = {Edge{{trigger.id, "fire"}, {agent.id, "start"}}};
        if (folder) {
            Node step = testing::step(NodeKind::folder, {{"path", V::text(*folder)}});
            automation.nodes.push_back(step);
            // The folder goes to the agent's "place" input, so it does not compete with the
            // trigger's wire to "start".
            automation.edges.push_back(Edge{{step.id, "place"}, {agent.id, "place"}});
        }
        return automation;
    }
};

TEST_F(SimpleForm, ANewFormRunsDailyAtNineOnTodaysWeekday) {
    SimpleAutomation form = SimpleAutomation::make(now);
    EXPECT_EQ(form.repeats, SimpleAutomation::Repeat::daily);
    EXPECT_EQ(form.minute, 540);
    // The weekday is filled in though a daily form does not use it, so a change to weekly starts
    // with today, Thursday.
    EXPECT_EQ(form.days, (std::set<std::int64_t>{5}));
    EXPECT_FALSE(form.folder);
    // Joining the three checks at once that each of them is empty.
    EXPECT_EQ(form.model + form.effort + form.permission, "");
    EXPECT_EQ(form.summary(now), "Daily at 9:00\u202fAM");
}

TEST_F(SimpleForm, OnlyOneScheduleTriggerWiredToOneClaudeAgentReadsAsSimple) {
    EXPECT_TRUE(SimpleAutomation::read(shaped(testing::weekly(540, {2})), now));
    EXPECT_TRUE(SimpleAutomation::read(shaped(testing::weekly(540, {2}), {}, "/work/app"), now));

    Automation noAgentName = shaped(testing::hourly(5));
    // An agent step without an agent name counts as claude, so it still reads as simple. A
    // different name, as in `codex` below, does not.
    noAgentName.nodes[1].values.erase("agent");
    EXPECT_TRUE(SimpleAutomation::read(noAgentName, now));

    Automation twoTriggers = shaped(testing::weekly(540, {2}));
    Node button = testing::step(NodeKind::manual);
    twoTriggers.nodes.push_back(button);
    // The button is wired to the agent correctly, so the second trigger itself is what rules this
    // automation out.
    twoTriggers.edges.push_back(Edge{{button.id, "fire"}, {twoTriggers.nodes[1].id, "start"}});
    Automation feed = shaped(testing::step(NodeKind::feed));
    Automation notice = shaped(testing::hourly(0));
    notice.nodes.push_back(testing::step(NodeKind::notify));
    Automation context = shaped(testing::hourly(0));
    // Same two steps, but with a second wire into another input of the agent. The form has no
    // place for it and would lose it on saving.
    context.edges.push_back(Edge{{context.nodes[0].id, "fire"}, {context.nodes[1].id, "context"}});
    Automation twoFolders = shaped(testing::hourly(0), {}, "/a");
    // The second folder has no wire at all, and its presence is still enough to refuse the form.
    twoFolders.nodes.push_back(testing::step(NodeKind::folder));
    Automation codex = shaped(testing::hourly(0), {{"agent", V::text("codex")}});
    Automation missingWire = shaped(testing::hourly(0));
    missingWire.edges.clear();
    for (const Automation* other : {&twoTriggers, &feed, &notice, &context, &twoFolders, &codex, &missingWire})
        EXPECT_FALSE(SimpleAutomation::read(*other, now));

    Automation repeatedWire = shaped(testing::hourly(0));
    // An exact copy of a wire adds nothing, so it is let through, unlike a wire to another input.
    repeatedWire.edges.push_back(repeatedWire.edges[0]);
    EXPECT_TRUE(SimpleAutomation::read(repeatedWire, now));
}

// Fields that the trigger does not supply are filled in: the minute becomes 540, which is 9:00,
// and the days become today's weekday, 5. That is why a daily trigger with all seven days still
// gives {5}.
TEST_F(SimpleForm, TriggersReadAsTheirRepeat) {
    using R = SimpleAutomation::Repeat;
    struct Case {
        Node trigger;
        R repeats;
        std::int64_t minute;
        std::set<std::int64_t> days;
        const char* what;
    };
    // All seven days read as daily and 2 to 6 as weekdays; other sets stay weekly. A time of the
    // wrong type, "nine", falls back to 540 while the days beside it are kept. The once date 13:30
    // UTC is 14:30 in Berlin, so its minute is 14 * 60 + 30 = 870.
    const Case cases[] = {
        {testing::weekly(570, {1, 2, 3, 4, 5, 6, 7}), R::daily, 570, {5}, "every day"},
        {testing::weekly(540, {2, 3, 4, 5, 6}), R::weekdays, 540, {5}, "Monday to Friday"},
        {testing::weekly(540, {2, 4}), R::weekly, 540, {2, 4}, "two days"},
        {testing::weekly(540, {}), R::weekly, 540, {5}, "no days: today"},
        {testing::step(NodeKind::weekly, {{"at", V::text("nine")}, {"days", V::days({3})}}), R::weekly, 540, {3},
         "a text for a time"},
        {testing::hourly(15), R::hourly, 15, {5}, "hourly"},
        {testing::step(NodeKind::once, {{"at", V::text("")}}), R::once, 540, {5}, "once without a date"},
        {testing::once(at("2026-02-01T13:30:00Z")), R::once, 870, {5}, "once at 14:30 in Berlin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<SimpleAutomation> form = SimpleAutomation::read(shaped(c.trigger), now);
        // Stops the test if the form did not read, since the next lines look inside it.
        ASSERT_TRUE(form);
        EXPECT_EQ(form->repeats, c.repeats);
        EXPECT_EQ(form->minute, c.minute);
        EXPECT_EQ(form->days, c.days);
    }
}

TEST_F(SimpleForm, ApplyingWritesThreeStepsTwoWiresAndMakesTheOwnFolder) {
    // Starts from an automation with no steps and no wires, so everything checked below has been
    // written by apply().
    Automation automation = Automation::make("Check", {}, {}, now);
    SimpleAutomation form = SimpleAutomation::make(now);
    form.instructions = "  Check the build!\nthen report  ";
    form.repeats = SimpleAutomation::Repeat::weekly;
    // A weekly form with no day chosen would never fire. Writing it takes today's weekday instead,
    // which is the 5 in the trigger's values.
    form.days = {};
    form.apply(automation, now);

    ASSERT_EQ(automation.nodes.size(), 3u);
    const Node& trigger = automation.nodes[0];
    const Node& folder = automation.nodes[1];
    const Node& agent = automation.nodes[2];
    EXPECT_EQ(trigger.position(), (Node::Point{40, 60}));
    EXPECT_EQ(folder.position(), (Node::Point{40, 220}));
    EXPECT_EQ(agent.position(), (Node::Point{340, 60}));
    EXPECT_EQ(trigger.values, (NodeValues{{"at", V::number(540)}, {"days", V::days({5})}}));
    // Space at both ends of the instructions is cut, and the line break inside stays.
    EXPECT_EQ(agent.text("prompt"), "Check the build!\nthen report");
    EXPECT_EQ(agent.values.size(), 5u);
    EXPECT_EQ(automation.edges, (std::vector<Edge>{Edge{{trigger.id, "fire"}, {agent.id, "start"}},
                                                   Edge{{folder.id, "place"}, {agent.id, "place"}}}));
    std::string path = folder.text("path");
    // The folder's name comes from the first line of the instructions and the first six characters
    // of the automation's id, in lower case. apply() also creates it, as the next check shows.
    EXPECT_EQ(path, home.path().string() + "/VEXO/Automations/check-the-build-" +
                        automation.id.toLowercaseString().substr(0, 6));
    EXPECT_TRUE(std::filesystem::is_directory(path));

    std::optional<SimpleAutomation> back = SimpleAutomation::read(automation, now);
    ASSERT_TRUE(back);
    // A folder that the automation owns reads back as no choice, so the form does not present it
    // as one the user picked.
    EXPECT_FALSE(back->folder);
    EXPECT_EQ(back->instructions, "Check the build!\nthen report");
    EXPECT_EQ(back->days, (std::set<std::int64_t>{5}));

    // Another title keeps the folder the automation already has.
    SimpleAutomation renamed = *back;
    renamed.instructions = "Something else";
    renamed.repeats = SimpleAutomation::Repeat::hourly;
    // An hourly trigger stores the minute within the hour, so 540 is written as 540 % 60 = 0.
    renamed.minute = 540;
    renamed.apply(automation, now);
    // The new instructions would give another folder name, but the path already in the folder step
    // is kept, so files from earlier runs stay where the agent works.
    EXPECT_EQ(automation.nodes[1].text("path"), path);
    EXPECT_EQ(automation.nodes[0].kind, NodeKind::hourly);
    EXPECT_EQ(automation.nodes[0].values, (NodeValues{{"at", V::number(0)}}));
    EXPECT_EQ(automation.nodes[0].id, trigger.id);
}

TEST_F(SimpleForm, AChosenFolderIsWrittenAsGivenAndNotMade) {
    // This folder lies under Scheduled and is written with a tilde. It counts as the automation's
    // own, so the form shows no chosen folder, yet the path has to come back as it was written.
    Automation automation = shaped(testing::weekly(540, {2}), {{"model", V::text("opus")}, {"extra", V::text("kept")}},
                                   "~/VEXO/Scheduled/report-1a2b3c");
    SimpleAutomation form = *SimpleAutomation::read(automation, now);
    EXPECT_FALSE(form.folder);
    EXPECT_EQ(form.model, "opus");
    form.apply(automation, now);
    // apply() has put the steps in its own order, so the folder is now step 1 and the agent step
    // 2, the other way round from shaped().
    EXPECT_EQ(automation.nodes[1].text("path"), "~/VEXO/Scheduled/report-1a2b3c");
    // The form knows nothing of this value. It survives because the agent's existing values are
    // kept and the form's are written over them.
    EXPECT_EQ(automation.nodes[2].text("extra"), "kept");

    form.folder = home.path().string() + "/elsewhere";
    form.apply(automation, now);
    EXPECT_EQ(automation.nodes[1].text("path"), *form.folder);
    // Creating folders is limited to the automation's own. A chosen path is written down even when
    // nothing exists there.
    EXPECT_FALSE(std::filesystem::exists(*form.folder));
}

TEST_F(SimpleForm, OnceWithoutADateTakesTheNextTimeOfItsMinute) {
    SimpleAutomation form = SimpleAutomation::make(now);
    form.repeats = SimpleAutomation::Repeat::once;
    // A chosen folder, so that apply() has no own folder to create in this test.
    form.folder = "/tmp";
    Automation automation = Automation::make("x", {}, {}, now);
    form.apply(automation, at("2026-01-15T09:00:00Z"));  // 10:00 in Berlin
    // 9:00 has already passed at 10:00, so the date is the next day's, and 9:00 in Berlin is 08:00
    // UTC.
    EXPECT_EQ(automation.nodes[0].values.at("at"), V::date(at("2026-01-16T08:00:00Z")));
    // At 8:00 in Berlin 9:00 is still ahead, so the same form now gives the same day. The date
    // worked out by the first call is not held on to.
    form.apply(automation, at("2026-01-15T07:00:00Z"));  // 08:00
    EXPECT_EQ(automation.nodes[0].values.at("at"), V::date(at("2026-01-15T08:00:00Z")));
    // A moment exactly on the minute counts as the next time. One second later it moves on by a
    // day.
    EXPECT_EQ(SimpleAutomation::nextTime(540, at("2026-01-15T08:00:00Z")), at("2026-01-15T08:00:00Z"));
    EXPECT_EQ(SimpleAutomation::nextTime(540, at("2026-01-15T08:00:01Z")), at("2026-01-16T08:00:00Z"));
}

TEST_F(SimpleForm, TitlesAndFolderNames) {
    EXPECT_EQ(SimpleAutomation::title("\n\n  Fix the tests  \nmore"), "Fix the tests");
    // Empty lines at the start are skipped, but a line of spaces counts as the first line.
    // Trimmed, it is empty, so the title is "Untitled" and not "text".
    EXPECT_EQ(SimpleAutomation::title("   \ntext"), "Untitled");
    EXPECT_EQ(SimpleAutomation::title(""), "Untitled");
    // Titles are cut to 80 characters.
    EXPECT_EQ(SimpleAutomation::title(std::string(100, 'a')), std::string(80, 'a'));
    // A run of characters that are neither letters nor digits becomes a single dash, so the colon
    // and space give one. Letters outside ASCII are kept and put in lower case, and a text with
    // none of either gives an empty name.
    EXPECT_EQ(SimpleAutomation::folderSlug("Weekly report: Q3/Q4"), "weekly-report-q3-q4");
    EXPECT_EQ(SimpleAutomation::folderSlug("Résumé über Änderungen"), "résumé-über-änderungen");
    EXPECT_EQ(SimpleAutomation::folderSlug("!!!"), "");
    // The length limit cuts off the b, and the dash that stood for the space is not left hanging
    // at the end.
    EXPECT_EQ(SimpleAutomation::folderSlug(std::string(39, 'a') + " b"), std::string(39, 'a'));
    UUID id = *UUID::fromString("3F2A9C00-0000-4000-8000-000000000000");
    EXPECT_EQ(SimpleAutomation::ownFolder("Check the build!", id),
              home.path().string() + "/VEXO/Automations/check-the-build-3f2a9c");
    // With an empty slug the word "automation" takes its place, so the name does not begin with a
    // dash.
    EXPECT_EQ(SimpleAutomation::ownFolder("!!!", id), home.path().string() + "/VEXO/Automations/automation-3f2a9c");
}

TEST_F(SimpleForm, OwnFoldersLieInsideTheTwoRoots) {
    EXPECT_TRUE(SimpleAutomation::isOwn("~/VEXO/Automations/x"));
    // The root itself is not an own folder, only what lies inside it. The next check shows that
    // the root has to match as a whole folder name, not just as the start of a longer one.
    EXPECT_FALSE(SimpleAutomation::isOwn("~/VEXO/Automations"));
    EXPECT_FALSE(SimpleAutomation::isOwn("~/VEXO/AutomationsOld/x"));
    EXPECT_TRUE(SimpleAutomation::isOwn("~/VEXO/Scheduled/y"));
    // The tilde form and the full path count as the same place. The same folder names under
    // another parent do not.
    EXPECT_TRUE(SimpleAutomation::isOwn(home.path().string() + "/VEXO/Automations/x"));
    EXPECT_FALSE(SimpleAutomation::isOwn("/elsewhere/VEXO/Automations/x"));
}

TEST_F(SimpleForm, SummariesAndDatesInTheLocale) {
    SimpleAutomation form = SimpleAutomation::make(now);
    using R = SimpleAutomation::Repeat;
    // Changes the one shared form and leaves it changed, so later checks that use `form` directly
    // start from what the last call set.
    auto summary = [&](R repeats, std::int64_t minute, std::set<std::int64_t> days = {}) {
        form.repeats = repeats;
        form.minute = minute;
        form.days = std::move(days);
        return form.summary(now);
    };
    EXPECT_EQ(summary(R::hourly, 15), "Every hour at :15");
    EXPECT_EQ(summary(R::hourly, 7), "Every hour at :07");
    // Just the minute within the hour counts, 540 % 60 = 0, and zero has its own wording.
    EXPECT_EQ(summary(R::hourly, 540), "Every hour, on the hour");
    EXPECT_EQ(summary(R::weekdays, 570), "Weekdays at 9:30\u202fAM");
    EXPECT_EQ(summary(R::weekly, 540, {4, 2}), "Weekly on Mon, Wed at 9:00\u202fAM");
    // Days follow the locale's week, not the order given: here Sunday comes first, while the
    // British check below puts the same two days as Mon, Sun.
    EXPECT_EQ(summary(R::weekly, 540, {1, 2}), "Weekly on Sun, Mon at 9:00\u202fAM");
    // With no days a dash stands in their place, so the sentence does not break.
    EXPECT_EQ(summary(R::weekly, 540), "Weekly on \u2014 at 9:00\u202fAM");
    EXPECT_EQ(summary(R::once, 540), "Once at 9:00\u202fAM");
    // The last call left the form on once, so only the date is added. From 10:00 in Berlin, 26
    // hours on is 12:00 tomorrow, and this date goes before the form's minute of 540.
    form.once = now + 26h;
    EXPECT_EQ(form.summary(now), "Once, Tomorrow 12:00\u202fPM");

    EXPECT_EQ(SimpleAutomation::when(now + 1h, now), "Today 11:00\u202fAM");
    EXPECT_EQ(SimpleAutomation::when(now - 24h, now), "Yesterday 10:00\u202fAM");
    // Five days after a Thursday is a Tuesday, and the weekday's name is enough. At seven days it
    // would be Thursday again, the same as today, so the date is written instead.
    EXPECT_EQ(SimpleAutomation::when(now + 5 * 24h, now), "Tue 10:00\u202fAM");
    EXPECT_EQ(SimpleAutomation::when(now + 7 * 24h, now), "Jan 22, 10:00\u202fAM");
    {
        // The block keeps the British locale to this one check. The minute is still 540, shown
        // here as 09:00 without AM.
        base::LocaleForTesting british("en_GB");
        form.repeats = R::weekly;
        form.days = {1, 2};
        EXPECT_EQ(form.summary(now), "Weekly on Mon, Sun at 09:00");
    }
    EXPECT_EQ(title(R::weekdays), "Weekdays");
    EXPECT_EQ(fromString<R>("hourly"), R::hourly);
    // Words are matched exactly, so a capital letter gives no value.
    EXPECT_FALSE(fromString<R>("Hourly"));
}

}  // namespace
}  // namespace vexo::clockwork
