// Run records: their overall state, durations, JSON form, and the automation's one-line summary.

#include "tests/ModelBuilders.h"

#include "Model/RecordCoding.h"

#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

namespace vexo::clockwork {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::Place;

// The braces fill the fields by position, so a change in their order has to be followed here. The
// six at the end are optional and stay empty, which lets the JSON test check that absent fields
// are left out.
clockwork::Run::Step stepIn(clockwork::Run::State state, Date started) {
    return clockwork::Run::Step{UUID::random(), "Agent", "agent", state, started, std::nullopt, std::nullopt,
                     std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

TEST(Run, StatusComesFromTheEndAndTheFlagOrElseFromTheSteps) {
    Date start = at("2026-01-15T10:00:00Z");
    clockwork::Run run = clockwork::Run::make(std::nullopt, start, false);
    EXPECT_EQ(run.status(), clockwork::Run::State::running);
    run.steps = {stepIn(clockwork::Run::State::failed, start)};
    // A failed step does not fail a run that has not ended: it still counts as running. A waiting
    // step does change the state, as the next check shows.
    EXPECT_EQ(run.status(), clockwork::Run::State::running);
    run.steps.push_back(stepIn(clockwork::Run::State::waiting, start));
    EXPECT_EQ(run.status(), clockwork::Run::State::waiting);
    // From here on the steps no longer count. They still hold a failed and a waiting one, yet the
    // run is done until its own flag says otherwise.
    run.ended = start + 5s;
    EXPECT_EQ(run.status(), clockwork::Run::State::done);
    run.failed = true;
    EXPECT_EQ(run.status(), clockwork::Run::State::failed);
}

TEST(Run, SpansRoundHalvesAwayAndGrowUnits) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Rounding comes before the split into units: 59.5 becomes 60 and so "1m 0s", not "59s" or
    // "60s". From an hour on the seconds are dropped, 3661 giving "1h 1m", and hours do not turn
    // into days, 90061 giving "25h 1m". Negative spans show as "0s".
    for (const Case& c : {Case{-3, "0s"}, Case{0, "0s"}, Case{0.49, "0s"}, Case{0.5, "1s"}, Case{42, "42s"},
                          Case{59.5, "1m 0s"}, Case{3599, "59m 59s"}, Case{3600, "1h 0m"}, Case{3661, "1h 1m"},
                          Case{90061, "25h 1m"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(clockwork::Run::span(c.seconds), c.text);
    }
}

TEST(Run, DurationMeasuresToTheEndOrToNow) {
    Date start = at("2026-01-15T10:00:00Z");
    clockwork::Run run = clockwork::Run::make(std::nullopt, start, true);
    EXPECT_EQ(run.duration(start + 125s), "2m 5s");
    // Once the run has ended the time passed in no longer matters: an hour later it is still
    // "42s".
    run.ended = start + 42s;
    EXPECT_EQ(run.duration(start + 1h), "42s");
}

TEST(Run, RecordsReadBackWithoutTheirAbsentFieldsAndRefuseMissingOnes) {
    Date start = at("2026-01-15T10:00:00Z");
    clockwork::Run run = clockwork::Run::make(std::nullopt, start, true);
    run.steps = {stepIn(clockwork::Run::State::done, start)};
    run.sessions = {"s1"};
    std::string text = *base::writeJson(encode(run));
    // The whole text is searched, steps included, so an absent field may not be written even as
    // null, neither on the run nor on its step.
    EXPECT_EQ(text.find("ended"), std::string::npos);
    EXPECT_EQ(text.find("note"), std::string::npos);
    EXPECT_EQ(decodeRun(base::parseJson(text)), run);

    // Encodes the run afresh on each call and removes one top-level member, so each check misses
    // exactly one key.
    auto without = [&](std::string_view key) {
        base::Json json = encode(run);
        std::erase_if(*json.asObject(), [&](const base::JsonMember& member) { return member.key == key; });
        return json;
    };
    EXPECT_THROW(decodeRun(without("failed")), DecodingError);
    EXPECT_THROW(decodeRun(without("sessions")), DecodingError);
    std::string badState = text;
    // The search takes in the quotes, so 6 characters are replaced. The one step's state becomes a
    // word that is no state, and the whole run is refused.
    badState.replace(badState.find("\"done\""), 6, "\"paused\"");
    EXPECT_THROW(decodeRun(base::parseJson(badState)), DecodingError);
    base::Json nulls = encode(run);
    // encode() left the key out because the run has not ended, so this adds the one "ended" member
    // rather than a second.
    nulls.asObject()->push_back({"ended", nullptr});
    EXPECT_FALSE(decodeRun(nulls).ended);
}

TEST(Run, SummaryTellsHowTheAutomationRuns) {
    // The expected clock times rest on Berlin time, one hour ahead of UTC in January.
    Place place("Europe/Berlin");
    Date now = at("2026-01-15T10:00:00Z");
    using V = NodeValue;
    Node button = testing::step(NodeKind::manual);
    Node agent = testing::step(NodeKind::agent);
    Node shell = testing::step(NodeKind::shell);
    EXPECT_EQ(testing::automationOf({button, agent, shell}, now).summary({}, now), "On demand \u00b7 3 steps");

    Automation hourly = testing::automationOf({testing::hourly(30), agent}, now);
    // It is 11:00 in Berlin and the trigger fires at minute 30, so the next run is 11:30.
    // Switching the automation off goes before this text.
    EXPECT_EQ(hourly.summary({}, now), "Next in 30 minutes");
    hourly.enabled = false;
    EXPECT_EQ(hourly.summary({}, now), "Paused");

    // The only date lies an hour in the past, so nothing is to come and the summary falls back to
    // the last run, or to "Nothing scheduled" when there are no runs.
    Automation past = testing::automationOf({testing::once(now - 1h), agent}, now);
    clockwork::Run older = clockwork::Run::make(std::nullopt, at("2026-01-10T08:00:00Z"), true);
    clockwork::Run newer = clockwork::Run::make(std::nullopt, at("2026-01-14T08:00:00Z"), true);
    // 08:00 UTC is 9:00 in Berlin. The character before AM is a narrow no-break space, so a plain
    // space in the expected text would not match.
    EXPECT_EQ(past.summary({older, newer}, now), "Ran Jan 14, 2026, 9:00\u202fAM");
    EXPECT_EQ(past.summary({}, now), "Nothing scheduled");

    Node repo = testing::step(NodeKind::github, {{"repo", V::text("octo/app")}});
    Node feed = testing::step(NodeKind::feed, {{"url", V::text("https://example.com/feed")}});
    // The agent between the two triggers adds nothing, and the watched names follow the order of
    // the steps.
    Automation watching = testing::automationOf({repo, agent, feed}, now);
    EXPECT_EQ(watching.summary({}, now), "Watching octo/app, example.com");
    watching.enabled = false;
    EXPECT_EQ(watching.summary({}, now), "Paused");
}

}  // namespace
}  // namespace vexo::clockwork
