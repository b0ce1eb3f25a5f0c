// The hosting records' stored forms, the per-entry reading of a stored map, the slug,
// the set-up's derived values and the texts of errors.

#include "Hosting/Describe.h"
#include "Hosting/HostingError.h"
#include "Hosting/HostingNames.h"
#include "Hosting/HostingRecords.h"

#include "Kit/Account.h"
#include "Kit/StoredEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace vexo::workbench {
namespace {

// Checks conversions on values made in place, with no host, loop or server. Records are written
// with toJSON and read back with decodeValue; sortedJSON fixes the key order so the text can be
// compared with a literal, and parsed turns literals into Json for the reading side. The reading
// tests also pin down what is refused, and whether a bad part spoils the whole. The remaining
// tests call a set-up's failure() and running(), the slug function and the error texts directly.
std::string sortedJSON(const base::Json& json) {
    Data bytes = writeJSONBytes(json, JSONKeys::sorted);
    std::string text(bytes.begin(), bytes.end());
    // The writer escapes "/"; the tables read better without.
    for (std::size_t at = text.find("\\/"); at != std::string::npos; at = text.find("\\/", at)) text.erase(at, 1);
    return text;
}
base::Json parsed(std::string_view text) {
    // The characters are viewed as bytes without a copy, so the text has to last until the reader
    // returns.
    return readJSONBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(HostingRecords, StepStatesAndSetupsHaveTheirStoredForm) {
    // A state is an object whose one key names the case. A case with a value holds it under "_0",
    // and one without has an empty object.
    EXPECT_EQ(sortedJSON(toJSON(SetupStep::State(SetupStep::Failed{"x"}))), R"({"failed":{"_0":"x"}})");
    EXPECT_EQ(sortedJSON(toJSON(SetupStep::State(SetupStep::Done{}))), R"({"done":{}})");

    // Both steps have nullopt as their last field, and the expected text has no key for it: an
    // absent value is left out, not written as null.
    HostingSetup setup{{"demo", "~/Sites", false, "private"},
                       {{"folder", "Make the folder", SetupStep::Done{}, std::nullopt},
                        {"commit", "Commit the starter files", SetupStep::Failed{"VEXO quit before this finished."},
                         std::nullopt}}};
    std::map<std::string, HostingSetup> setups{{"/home/ada/Sites/demo", setup}};
    EXPECT_EQ(sortedJSON(vexo::toJSON(setups)),
              R"({"/home/ada/Sites/demo":{"request":{"host":false,"name":"demo","parent":"~/Sites","visibility":"private"},)"
              R"("steps":[{"id":"folder","state":{"done":{}},"title":"Make the folder"},)"
              R"({"id":"commit","state":{"failed":{"_0":"VEXO quit before this finished."}},"title":"Commit the starter files"}]}})");
    EXPECT_EQ(decodeValue<decltype(setups)>(vexo::toJSON(setups)), setups);
}

// Only known case names are counted: "running" beside the unknown "later" is one case and decodes,
// while "done" beside "failed" is two and throws. The case's value has to be an object, so
// {"done":true} throws, and "failed" needs its "_0", though further keys such as "more" are
// ignored.
TEST(HostingRecords, StepStatesDecodeOnlyWithExactlyOneCase) {
    struct Case {
        const char* json;
        std::optional<SetupStep::State> state;
    } cases[] = {
        {R"({"waiting":{}})", SetupStep::Waiting{}},
        {R"({"skipped":{}})", SetupStep::Skipped{}},
        {R"({"running":{},"later":1})", SetupStep::Running{}},
        {R"({"failed":{"_0":"a","more":true}})", SetupStep::Failed{"a"}},
        {R"({"done":{},"failed":{"_0":"a"}})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"done":true})", std::nullopt},
        {R"({"failed":{}})", std::nullopt},
        {R"("done")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.state) {
            EXPECT_EQ(decodeValue<SetupStep::State>(parsed(c.json)), *c.state);
        } else {
            EXPECT_THROW(decodeValue<SetupStep::State>(parsed(c.json)), DecodingError);
        }
    }
}

TEST(HostingRecords, HostedProjectsLeaveOutAbsentFieldsAndRoundTrip) {
    HostedProject bare{"r1", "ada", "demo", URL("https://forgely.test/ada/demo"),
                       URL("https://git.forgely.test/ada/demo.git"), "demo", std::nullopt, std::nullopt};
    EXPECT_EQ(sortedJSON(toJSON(bare)),
              R"({"app":"demo","clone":"https://git.forgely.test/ada/demo.git","id":"r1","name":"demo","owner":"ada",)"
              R"("web":"https://forgely.test/ada/demo"})");
    EXPECT_EQ(decodeValue<HostedProject>(toJSON(bare)), bare);
    EXPECT_EQ(bare.fullName(), "ada/demo");

    // The half second in the date shows that fractions survive storage. Since .5 is exact in
    // binary, the number prints as 819000000.5 and the record compares equal after the round trip.
    HostedProject full = bare;
    full.production = URL("https://demo.pages.test/");
    full.lastDeploy = HostedProject::Deploy{"d1", URL("https://d1.pages.test/"), std::string("abcdef1"),
                                            *base::dateFromReferenceSeconds(819'000'000.5)};
    base::Json json = toJSON(full);
    EXPECT_EQ(sortedJSON(*json.find("lastDeploy")),
              R"({"at":819000000.5,"commit":"abcdef1","id":"d1","url":"https://d1.pages.test/"})");
    EXPECT_EQ(decodeValue<HostedProject>(json), full);
}

// "/b" lacks most of its fields, so it is set aside under its key while "/a" is still read. An
// empty object is a valid empty map, but an array is no map at all and is reported as unreadable
// as a whole.
TEST(HostingRecords, AStoredMapKeepsEveryEntryThatDecodes) {
    auto read = readStoredMap<HostedProject>(parsed(
        R"({"/a":{"id":"1","owner":"o","name":"a","web":"https://w/o/a","clone":"https://g/o/a.git","app":"a"},)"
        R"("/b":{"id":"2","owner":"o"}})"));
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries.at("/a").name, "a");
    ASSERT_EQ(read.unreadable.size(), 1u);
    EXPECT_EQ(read.unreadable[0].key, "/b");
    EXPECT_TRUE(readStoredMap<HostingSetup>(parsed("{}")).entries.empty());
    EXPECT_TRUE(readStoredMap<HostingSetup>(parsed("[]")).unreadableWhole);
}

TEST(HostingRecords, ASetupsFailureIsItsFirstFailedStep) {
    // Two steps have failed, so the order decides: "commit" comes before "project", and its reason
    // "a" is the one given.
    HostingSetup setup{{"demo", "~", false, "private"},
                       {{"folder", "F", SetupStep::Done{}, std::nullopt},
                        {"commit", "C", SetupStep::Failed{"a"}, std::nullopt},
                        {"project", "P", SetupStep::Failed{"b"}, std::nullopt}}};
    auto failure = setup.failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step->id, "commit");
    EXPECT_EQ(failure->why, "a");
    EXPECT_FALSE(setup.running());
    // A set-up counts as running as soon as one step runs, even with "commit" still failed before
    // it.
    setup.steps[2].state = SetupStep::Running{};
    EXPECT_TRUE(setup.running());
    // A set-up without steps has neither failed nor is running.
    EXPECT_FALSE(HostingSetup{}.failure());
    EXPECT_FALSE(HostingSetup{}.running());
}

// The cases show a run of dashes or underscores dropped at the start but kept at the end: "--a--"
// gives "a--". What a reader sees as one character becomes one dash, so "\r\n" gives a single "-",
// and "e" with its combining accent goes as a whole, leaving "t-" once the leading dash is
// dropped. When nothing is left, the slug is "site".
TEST(HostingNames, Slugs) {
    std::pair<std::string, std::string> cases[] = {
        {"My Site", "my-site"}, {"My.App_2", "my.app_2"}, {"--a--", "a--"},     {"Über", "ber"},
        {"___", "site"},        {"-", "site"},            {"a\r\nb", "a-b"},    {"e\xCC\x81t\xC3\xA9", "t-"},
        {"", "site"},           {"Demo.Site", "demo.site"}, {"-web", "web"},
    };
    for (const auto& [name, slug] : cases) EXPECT_EQ(hostingSlug(name), slug) << name;
    // Seventy letters are cut to 64, and lowered like the rest.
    std::string seventy(70, 'Q');
    EXPECT_EQ(hostingSlug(seventy), std::string(64, 'q'));
}

TEST(HostingDescribe, ErrorTexts) {
    // The error is taken by its own type, since make_exception_ptr stores the static type it is
    // given; through a base class the derived part would be cut off and the wrong text chosen.
    auto text = [](auto error) { return describeHostingError(std::make_exception_ptr(error)); };
    EXPECT_EQ(text(AccountError::refused(422, std::nullopt, "name already exists")),
              "The server refused (422): name already exists");
    EXPECT_EQ(text(AccountError::unreachable("connection refused")), "Couldn't reach the server: connection refused");
    EXPECT_EQ(text(AccountError::signedOut()), "Not signed in.");
    EXPECT_EQ(text(HostingError("The folder exists.")), "The folder exists.");
    EXPECT_EQ(text(std::runtime_error("disk full")), "disk full");
}

}  // namespace
}  // namespace vexo::workbench
