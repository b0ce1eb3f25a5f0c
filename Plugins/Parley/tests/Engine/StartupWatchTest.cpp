// Tests of the startup watch: disarming by transcript growth, the 89/90 s rule, blocked screens and
// the bypass warning.

#include "Screen/StartupWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vexo::parley {
namespace {

using namespace std::chrono_literals;

// A fixed moment is enough, because waiting() is handed the current time as an argument and the
// tests never need a real clock.
const base::Date started = base::Date{} + 1000000s;
const std::string screenWithOutput = "Starting up\nloading plugins\n";
// The bytes E2 9D AF and C2 B7 are the UTF-8 forms of the prompt arrow and the middle dot. A hex
// escape runs on through any hex digits, so the space after each one is what ends it.
const std::string bypassWarning =
    "WARNING: Claude Code running in Bypass Permissions mode\n\n"
    "In Bypass Permissions mode, Claude Code will not ask for your approval.\n"
    "\xE2\x9D\xAF No, exit\n  Yes, I accept\n\nEnter to confirm \xC2\xB7 Esc to exit\n";

TEST(StartupWatch, GrowthPastTheBaselineDisarms) {
    // The baseline is 3: progress(3) is no growth and leaves the watch armed, while progress(4)
    // clears its start time. A default watch has no start time and is therefore disarmed.
    StartupWatch watch{started, 3};
    watch.progress(3);
    EXPECT_TRUE(watch.since);
    watch.progress(4);
    EXPECT_FALSE(watch.since);
    EXPECT_EQ(StartupWatch(), (StartupWatch{std::nullopt, 0}));
}

TEST(StartupWatch, WaitingRules) {
    const std::string parsable = "Edit file\nDo you want to make this edit?\n1. Sure\n2. Nope\n";
    // The case table dereferences both results, so a text that does not parse must stop the test
    // before the table is built.
    ASSERT_TRUE(ScreenPrompt::parse(parsable));
    ASSERT_TRUE(ScreenPrompt::bypass(bypassWarning));
    struct Case {
        const char* name;
        std::optional<base::Date> since;
        std::string screen;
        bool blocked;
        std::chrono::seconds after;
        std::optional<Waiting> expected;
    };
    // The watch needs the full 90 s, while a blocked screen is reported at once and without a
    // start time. The tail loses its final newline, and a screen of blank lines yields the fixed
    // message instead. The bypass warning needs neither watch nor block.
    const Case cases[] = {
        {"89 s: nothing yet", started, screenWithOutput, false, 89s, std::nullopt},
        {"90 s: the tail", started, screenWithOutput, false, 90s, Waiting::unknown("Starting up\nloading plugins")},
        {"90 s, empty screen: the message", started, "\n \n", false, 90s,
         Waiting::unknown("Claude has not produced any output yet. Open the terminal to check its startup.")},
        {"no watch, unblocked", std::nullopt, screenWithOutput, false, 500s, std::nullopt},
        {"blocked without prompt: the tail", std::nullopt, screenWithOutput, true, 0s,
         Waiting::unknown("Starting up\nloading plugins")},
        {"blocked with prompt", std::nullopt, parsable, true, 0s, Waiting::prompt(*ScreenPrompt::parse(parsable))},
        {"bypass warning, unwatched and unblocked", std::nullopt, bypassWarning, false, 0s,
         Waiting::prompt(*ScreenPrompt::bypass(bypassWarning))},
    };
    for (const Case& c : cases) {
        StartupWatch watch{c.since, 0};
        // The time is counted from the same start even where the case has no watch, so the 500 s
        // case shows that time alone reports nothing.
        EXPECT_EQ(watch.waiting(c.screen, c.blocked, started + c.after), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace vexo::parley
