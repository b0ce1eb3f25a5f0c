// The monitor as tables of sample sequences: which readings show at which level after each sample,
// and the log lines written along the way.

#include "LoadMonitor.h"

#include <gtest/gtest.h>

#include <sstream>

namespace gauges {
namespace {

using Level = MachineLoadSample::Level;
using Resource = MachineLoadSample::Resource;

// "cpu=warning/load-9 memory=ok/fine": readings in the given order, each "resource=level/detail".
MachineLoadSample sample(const std::string& spec) {
    // The session counts are fixed, so two samples made from the same text are equal, which the
    // repeated-sample test below needs.
    MachineLoadSample made;
    made.sessions = 2;
    made.busy = 1;
    // Words are split at whitespace, and an empty text gives a sample with no readings, as the
    // last table case uses.
    std::istringstream words(spec);
    for (std::string word; words >> word;) {
        // In "cpu=warning/load-9" the equals sign is at 3 and the slash at 11, so the level is the
        // 11 - 3 - 1 = 7 characters from 4, and the detail is everything after the slash. Each
        // word needs both signs.
        const std::size_t equals = word.find('='), slash = word.find('/');
        MachineLoadSample::Reading reading;
        // The name must be one the kit knows, because the result is dereferenced unchecked.
        reading.resource = *vexo::fromString<Resource>(word.substr(0, equals));
        const std::string level = word.substr(equals + 1, slash - equals - 1);
        // Any word other than critical or warning counts as ok, so a misspelt level in a table row
        // becomes a calm reading.
        reading.level = level == "critical" ? Level::critical : level == "warning" ? Level::warning : Level::ok;
        reading.detail = word.substr(slash + 1);
        made.readings.push_back(reading);
    }
    return made;
}

// The shown list in the same form.
std::string shownText(const LoadMonitor& monitor) {
    // Readings are written in list order, so comparing the text also checks the resource order.
    std::string text;
    for (const MachineLoadSample::Reading& r : monitor.shown.peek()) {
        if (!text.empty()) text += ' ';
        text += std::string(vexo::toString(r.resource)) + "=" + std::string(vexo::word(r.level)) + "/" + r.detail;
    }
    return text;
}

// One sample to feed and the text expected to show right after it. An empty `shown` means no icon
// at all.
struct Step {
    std::string sample;
    std::string shown;
};
// `logged` is every line expected over the whole case, in order. An empty string in it is a real
// line, written when the last raised reading disappears; an empty list means nothing was logged.
struct Case {
    std::string name;
    std::vector<Step> steps;
    std::vector<std::string> logged;
};

TEST(LoadMonitor, HoldsRaisedLevelsOverTheLastSixSamplesAndLogsEachChangeOfWhatShows) {
    const std::string ok = "cpu=ok/c memory=ok/m disk=ok/d";
    // In the cpu case the seventh sample pushes out the first, leaving samples 2 to 7, all ok, so
    // the reading vanishes. In the memory case the same step drops the only critical sample, and
    // the peak of the remaining six is warning. The detail comes from the newest reading, even
    // when the level comes from an older one.
    const std::vector<Case> cases{
        {"a calm first sample shows and logs nothing", {{ok, ""}}, {}},
        {"cpu warning is held six samples, its detail following, and hidden on the seventh",
         {{"cpu=warning/w memory=ok/m", "cpu=warning/w"},
          {"cpu=ok/c1", "cpu=warning/c1"},
          {"cpu=ok/c2", "cpu=warning/c2"},
          {"cpu=ok/c3", "cpu=warning/c3"},
          {"cpu=ok/c4", "cpu=warning/c4"},
          {"cpu=ok/c5", "cpu=warning/c5"},
          {"cpu=ok/c6", ""}},
         {"cpu:warning", ""}},
        {"memory critical drops to warning when the critical sample leaves",
         {{"memory=critical/x", "memory=critical/x"},
          {"memory=warning/y", "memory=critical/y"},
          {"memory=warning/y", "memory=critical/y"},
          {"memory=warning/y", "memory=critical/y"},
          {"memory=warning/y", "memory=critical/y"},
          {"memory=warning/y", "memory=critical/y"},
          {"memory=warning/z", "memory=warning/z"}},
         {"memory:critical", "memory:warning"}},
        {"a higher level shows at once",
         {{"disk=warning/a", "disk=warning/a"}, {"disk=critical/b", "disk=critical/b"}},
         {"disk:warning", "disk:critical"}},
        {"two resources rising together log one line in resource order",
         {{"memory=critical/m cpu=warning/c gpu=ok/g", "cpu=warning/c memory=critical/m"}},
         {"cpu:warning memory:critical"}},
        {"a change of detail alone logs nothing",
         {{"cpu=warning/a", "cpu=warning/a"}, {"cpu=warning/b", "cpu=warning/b"}},
         {"cpu:warning"}},
        {"of two readings of one resource the first counts",
         {{"cpu=ok/first cpu=critical/second", ""}, {"cpu=warning/first cpu=ok/second", "cpu=warning/first"}},
         {"cpu:warning"}},
        {"a resource missing from later samples is decided by the samples that have it",
         {{"gpu=warning/g", "gpu=warning/g"}, {"cpu=ok/c", "gpu=warning/g"}, {"", "gpu=warning/g"}},
         {"gpu:warning"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> logged;
        // A fresh monitor for each case keeps held samples from leaking into the next. It writes
        // to `logged` by reference, so `logged` is declared first and outlives it.
        LoadMonitor monitor([&](const std::string& text) { logged.push_back(text); });
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(i + 1) + ": " + c.steps[i].sample);
            const MachineLoadSample given = sample(c.steps[i].sample);
            monitor.took(given);
            EXPECT_EQ(shownText(monitor), c.steps[i].shown);
            EXPECT_EQ(monitor.latest.peek(), given);
            EXPECT_LE(monitor.recent().size(), LoadMonitor::hold);
        }
        // Compared after the last step as a whole, so a surplus line fails as much as a missing
        // one.
        EXPECT_EQ(logged, c.logged);
    }
}

TEST(LoadMonitor, ObserversHearOnlyRealChangesAndARepeatedSampleStillCountsAsHeld) {
    LoadMonitor monitor;  // the default log does nothing
    int shownChanges = 0, latestChanges = 0;
    vexo::rt::Off offShown = monitor.shown.onChange([&] { ++shownChanges; });
    vexo::rt::Off offLatest = monitor.latest.onChange([&] { ++latestChanges; });
    const MachineLoadSample raised = sample("cpu=warning/w");
    monitor.took(raised);
    EXPECT_EQ(shownChanges, 1);
    EXPECT_EQ(latestChanges, 1);
    // The repeat is still appended to the held samples, but the shown list comes out equal, so
    // `took` returns before setting it.
    monitor.took(raised);
    EXPECT_EQ(shownChanges, 1) << "an equal sample wakes no view";
    EXPECT_EQ(latestChanges, 1);
    // Two copies of the raised sample are held: it leaves after six calm samples, not seven.
    for (int i = 0; i < 4; ++i) monitor.took(sample("cpu=ok/c"));
    // Two raised and four calm samples fill the six places. The level is still warning while the
    // detail already comes from the newest calm sample.
    EXPECT_EQ(shownText(monitor), "cpu=warning/c");
    monitor.took(sample("cpu=ok/c"));
    // The fifth calm sample pushes out the first raised one; the second alone still holds the
    // level.
    EXPECT_EQ(shownText(monitor), "cpu=warning/c");
    monitor.took(sample("cpu=ok/c"));
    EXPECT_EQ(shownText(monitor), "");
    // The three changes are the icon appearing with detail w, its detail turning to c, and the
    // list emptying. The calm samples in between produce an equal list and notify nobody.
    EXPECT_EQ(shownChanges, 3);
    offShown();
    offLatest();
}

}  // namespace
}  // namespace gauges
