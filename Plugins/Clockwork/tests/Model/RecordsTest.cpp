// Automations, steps, values and wires: their JSON form, typed reads and lookups, and equality.

#include "tests/ModelBuilders.h"

#include "Model/Coding.h"
#include "Model/RecordCoding.h"

#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

namespace vexo::clockwork {
namespace {

using testing::at;

// Tests compare this text with what toString() gives for the id that was read, so it has to be in
// the upper-case form that toString() writes.
constexpr std::string_view automationID = "3F2A9C10-0000-4000-8000-000000000001";
constexpr std::string_view stepID = "3F2A9C10-0000-4000-8000-000000000002";

// The result is compared as exact text, so the order of members and the way numbers are written
// (40, but 60.5) count in the tests that use it.
std::string compact(const base::Json& json) { return *base::writeJson(json); }

// An automation record with one weekly step; `extra` goes in before the closing brace.
std::string record(std::string_view extra = "", std::string_view edges = R"("edges":[])") {
    // The days are given out of order and with a repeat, [4,2,2], so that a plain read already
    // shows them being put in order and made unique. No notify key is written, which leaves that
    // setting to its default.
    std::string text = R"({"id":")" + std::string(automationID) + R"(","name":"Nightly","enabled":true,)" +
                       R"("settled":"2026-01-15T10:00:00Z","nodes":[{"id":")" + std::string(stepID) +
                       R"(","kind":"weekly","x":40,"y":60.5,"values":{"days":{"days":[4,2,2]}}}])";
    // An empty `edges` drops the key and its comma together, which makes a record without edges
    // rather than one with an empty list. `extra` gets no comma here and has to bring its own
    // leading one.
    if (!edges.empty()) text += "," + std::string(edges);
    return text + std::string(extra) + "}";
}

Automation read(std::string_view text) { return decodeAutomation(base::parseJson(text)); }

// Hands the error back so that a test can check its path, reason and kind, which EXPECT_THROW
// alone would not show. An exception of another type is not caught here and fails the calling
// test.
RecordError readFailure(std::string_view text) {
    try {
        read(text);
    } catch (const RecordError& error) {
        return error;
    }
    // Reached when the text reads without an error. GoogleTest's fatal assertions need a function
    // that returns void, so this marks the failure and returns an empty error to let the caller go
    // on.
    ADD_FAILURE() << "read: " << text;
    return RecordError(DecodingError::Kind::dataCorrupted, "", "");
}

TEST(Records, AnAutomationReadsAndWritesItsFileForm) {
    Automation automation = read(record());
    EXPECT_EQ(automation.id.toString(), automationID);
    EXPECT_EQ(automation.settled, at("2026-01-15T10:00:00Z"));
    // An absent notify stays unset in the record, and notifyLevel() supplies `important` when
    // asked. Keeping the two apart is what lets the record be written back without a notify key.
    EXPECT_FALSE(automation.notify);
    EXPECT_EQ(automation.notifyLevel(), Automation::Notify::important);
    ASSERT_EQ(automation.nodes.size(), 1u);
    // [4,2,2] has become the two days 2 and 4. Days count from Sunday as 1, so these are Monday
    // and Wednesday.
    EXPECT_EQ(automation.nodes[0].values.at("days"), NodeValue::days({2, 4}));
    EXPECT_EQ(automation.nodes[0].name(), "Every Week");
    // What the simple form calls Daily and Weekdays is shown so.
    Node daily = automation.nodes[0];
    // name() follows the kind alone and stays "Every Week", while shownName() also looks at the
    // days: all seven give "Every Day" and 2 to 6 give "Weekdays". A title set below goes before
    // both.
    daily.values.insert_or_assign("days", NodeValue::days({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(daily.shownName(), "Every Day");
    EXPECT_EQ(daily.name(), "Every Week");
    daily.values.insert_or_assign("days", NodeValue::days({2, 3, 4, 5, 6}));
    EXPECT_EQ(daily.shownName(), "Weekdays");
    daily.title = "Morning";
    EXPECT_EQ(daily.shownName(), "Morning");
    // The written form holds the days in their cleaned order, [2,4], and has no notify key. Any
    // change in member order fails here.
    EXPECT_EQ(compact(encode(automation)),
              R"({"id":")" + std::string(automationID) + R"(","name":"Nightly","enabled":true,)"
              R"("settled":"2026-01-15T10:00:00Z","nodes":[{"id":")" + std::string(stepID) +
              R"(","kind":"weekly","x":40,"y":60.5,"values":{"days":{"days":[2,4]}}}],"edges":[]})");
    // A null notify reads the same as an absent one, so both texts give equal records.
    EXPECT_EQ(read(record(R"(,"notify":null)")), automation);
    EXPECT_EQ(read(compact(encode(automation))), automation);
}

TEST(Records, ReadingFailsOnWhatTheFormDoesNotAllow) {
    struct Case {
        std::string text;
        // An empty path marks a text that has to read without an error.
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {record("", ""), "edges", "no value for the key \"edges\""},
        {record(R"(,"notify":"loud")"), "notify", "Cannot initialize from invalid value loud"},
        {record(R"(,"enabled":true)"), "", ""},  // a repeated key: the first one stands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.path.empty()) {
            EXPECT_NO_THROW(read(c.text));
            continue;
        }
        RecordError error = readFailure(c.text);
        EXPECT_EQ(error.path(), c.path);
        EXPECT_EQ(error.reason(), c.reason);
    }
    // The kind sits inside a step, so the path has to name the list and the position in it,
    // nodes[0], before the key.
    std::string badKind = record();
    badKind.replace(badKind.find("weekly"), 6, "yearly");
    EXPECT_EQ(readFailure(badKind).path(), "nodes[0].kind");
    EXPECT_EQ(read(record("", R"("edges":[])")).edges.size(), 0u);
}

TEST(Records, AValueTakesTheFirstOfItsFormsThatIsPresent) {
    auto value = [](std::string_view text) { return decodeNodeValue(base::parseJson(text)); };
    // The order of the forms decides, not the order of keys in the text: number comes first here,
    // yet text is taken.
    EXPECT_EQ(value(R"({"number":3,"text":"hi"})"), NodeValue::text("hi"));
    // A null form counts as absent, so the search goes on to number.
    EXPECT_EQ(value(R"({"text":null,"number":3})"), NodeValue::number(3));
    EXPECT_EQ(value(R"({"date":"2026-01-15T10:00:00Z"})"), NodeValue::date(at("2026-01-15T10:00:00Z")));
    EXPECT_THROW(value(R"({"number":"3"})"), DecodingError);
    // Numbers have to be whole and fit a signed 64-bit integer. 9223372036854775808 is one above
    // the largest and is refused, while the same digits with a minus sign are exactly INT64_MIN
    // and are read.
    EXPECT_THROW(value(R"({"number":2.5})"), DecodingError);
    EXPECT_THROW(value(R"({"number":9223372036854775808})"), DecodingError);
    EXPECT_EQ(value(R"({"number":-9223372036854775808})"), NodeValue::number(INT64_MIN));
    EXPECT_THROW(value(R"({"date":"2026-01-15T10:00:00.5Z"})"), DecodingError);

    std::string empty = record();
    // 16 is the length of the days value being replaced. It leaves "days":{}, a value with none of
    // the known forms.
    empty.replace(empty.find(R"({"days":[4,2,2]})"), 16, "{}");
    RecordError error = readFailure(empty);
    EXPECT_EQ(error.reason(), "No value");
    // The path runs from the record down through the step's position to the value's key, though
    // the error itself is about the innermost object.
    EXPECT_EQ(error.path(), "nodes[0].values.days");
    EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
}

TEST(Records, TypedReadsFallBackAndLookupsFindTheFirst) {
    Node step = testing::step(NodeKind::check, {{"value", NodeValue::number(4)}, {"match", NodeValue::text("x")}});
    // A value of another type is treated like a missing one: "value" holds a number, so text()
    // gives an empty string, and number("match", 7) gives 7 because "match" holds a text.
    EXPECT_EQ(step.text("value"), "");
    EXPECT_EQ(step.text("missing"), "");
    EXPECT_EQ(step.number("match", 7), 7);
    EXPECT_EQ(step.number("value", 7), 4);
    EXPECT_EQ(step.number("missing", 7), 7);

    Node source = testing::step(NodeKind::text);
    Automation automation = testing::automationOf({source, step}, at("2026-01-15T10:00:00Z"));
    // Both wires end at the same input, so the lookup by target has two candidates and has to give
    // the one that comes first in `edges`.
    Edge first{{source.id, "text"}, {step.id, "value"}};
    Edge second{{UUID::random(), "text"}, {step.id, "value"}};
    automation.edges = {first, second};
    ASSERT_TRUE(automation.edge({step.id, "value"}));
    EXPECT_EQ(*automation.edge({step.id, "value"}), first);
    EXPECT_FALSE(automation.edge({step.id, "match"}));
    // The lookup gives a pointer to the step inside the automation's own vector, not to a copy, so
    // adding or removing steps can invalidate it.
    EXPECT_EQ(automation.node(source.id), &automation.nodes[0]);
    EXPECT_FALSE(automation.node(UUID::random()));
}

TEST(Records, WatchingTriggersNameWhatTheyWatch) {
    using V = NodeValue;
    EXPECT_EQ(testing::step(NodeKind::github, {{"repo", V::text("octo/app")}}).watching(), "octo/app");
    // An empty repo counts as watching nothing. For a feed the host alone is given, without path
    // or query, so a text from which no host can be read also gives nothing.
    EXPECT_FALSE(testing::step(NodeKind::github, {{"repo", V::text("")}}).watching());
    EXPECT_EQ(testing::step(NodeKind::feed, {{"url", V::text("https://feeds.example.com/items?x=1")}}).watching(),
              "feeds.example.com");
    EXPECT_FALSE(testing::step(NodeKind::feed, {{"url", V::text("not a url")}}).watching());
    EXPECT_FALSE(testing::step(NodeKind::folder).watching());
}

TEST(Records, EqualityCountsSettledAndStepOrder) {
    Date settled = at("2026-01-15T10:00:00Z");
    Automation automation = testing::automationOf({testing::hourly(5), testing::hourly(10)}, settled);
    Automation later = automation;
    later.settled += std::chrono::seconds(1);
    Automation reordered = automation;
    // Swapping leaves the same steps with the same ids, so the order is the one difference that
    // can make the two unequal.
    std::swap(reordered.nodes[0], reordered.nodes[1]);
    EXPECT_NE(later, automation);
    EXPECT_NE(reordered, automation);
    EXPECT_EQ(Automation(automation), automation);
}

TEST(Records, AListOfRecordsLosesOnlyItsBadRecords) {
    std::string bad = record();
    // Cuts the 17 characters of the name member with its comma, leaving valid JSON that lacks a
    // required key.
    bad.replace(bad.find(R"("name":"Nightly",)"), 17, "");
    base::Json list = base::parseJson("[" + record() + "," + bad + "," + record() + "]");
    RecordList<Automation> read = decodeAutomationList(list);
    EXPECT_EQ(read.records.size(), 2u);
    ASSERT_EQ(read.failures.size(), 1u);
    // The index is the place in the list that was read, not among the records kept: the bad record
    // stands second, hence 1.
    EXPECT_EQ(read.failures[0].index, 1u);
    EXPECT_NE(read.failures[0].reason.find("name"), std::string::npos) << read.failures[0].reason;
    // Skipping works per record. A value that is not a list at all throws instead of giving an
    // empty result.
    EXPECT_THROW(decodeAutomationList(base::parseJson("{}")), DecodingError);
}

}  // namespace
}  // namespace vexo::clockwork
