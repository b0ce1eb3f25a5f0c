// The card's stored JSON form: what is always written, what may be left out, what cannot be read.

#include "Card.h"

#include "Base/Dates.h"
#include "Base/JsonParser.h"

#include <gtest/gtest.h>

namespace vexo::critique {
namespace {

// Sets just five fields and leaves the rest at their defaults, so the tests below can see what an
// otherwise empty card writes. The half second in created shows that fractions are kept.
Card plainCard() {
    Card card;
    card.id = "ask-1";
    card.thread = "t";
    card.agent = "claude";
    card.title = "Deploy?";
    card.created = *base::dateFromReferenceSeconds(86400.5);
    return card;
}

std::string written(const Card& card) {
    Data bytes = encodeJSON(card);
    return std::string(bytes.begin(), bytes.end());
}

TEST(CardModel, LeavesAbsentFieldsOutAndWritesListsAndFlagsAlways) {
    Card card = plainCard();
    std::string json = written(card);
    // The bare null entry matters: an unset optional must be left out entirely, not written as a
    // null value.
    for (const char* absent : {"\"folder\"", "\"project\"", "\"context\"", "\"answeredAt\"", "\"answer\"",
                               "\"signature\"", "null"})
        EXPECT_EQ(json.find(absent), std::string::npos) << absent;
    for (const char* present : {"\"options\":[]", "\"allowsOther\":false", "\"detail\":[]", "\"shots\":[]",
                                "\"findings\":[]", "\"textIsTerminal\":false", "\"checks\":[]", "\"created\":86400.5"})
        EXPECT_NE(json.find(present), std::string::npos) << present;
    Data bytes = encodeJSON(card);
    EXPECT_EQ(decodeJSON<Card>(bytes), card);
}

TEST(CardModel, RoundTripsEveryRecord) {
    Card card = plainCard();
    card.folder = "/w/app";
    card.kind = Card::Kind::proof;
    card.shape = Card::Shape::recording;
    card.status = Card::Status::stale;
    // A negative value is a time before the reference date, and it must survive the trip as well.
    card.answeredAt = *base::dateFromReferenceSeconds(-12.25);
    card.body.options = {{1, "Merge", "now", "diff", "/a.png", true, false}};
    card.body.layout = AskLayout::images;
    card.body.shots = {{"idle", "/s.png"}};
    card.evidence.recording = Recording{"/v.mp4", {{1.5, "start"}}};
    card.evidence.checks = {{"tests", true, std::nullopt}};
    Data bytes = encodeJSON(card);
    EXPECT_EQ(decodeJSON<Card>(bytes), card);
    // Equality has to notice a lost answeredAt, or the round-trip check above would pass without
    // it.
    Card other = card;
    other.answeredAt.reset();
    EXPECT_NE(other, card);
}

TEST(CardModel, ReadsTolerantlyOnlyWhereFieldsAreOptional) {
    std::string good = written(plainCard());
    // The text in from must occur in the card's JSON, since replace throws when find returns npos.
    // The first occurrence is the one changed.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    auto reads = [](const std::string& text) {
        try {
            decodeValue<Card>(base::parseJson(text));
            return true;
        } catch (const DecodingError&) {
            return false;
        }
    };
    struct Case {
        std::string text;
        bool readable;
    };
    // In order: an unknown status word, a known one, a flag that must be present, a null optional
    // beside an unknown key, and a number where a word belongs.
    for (const Case& c : {Case{with("\"status\":\"open\"", "\"status\":\"closed\""), false},
                          Case{with("\"status\":\"open\"", "\"status\":\"stale\""), true},
                          Case{with(",\"textIsTerminal\":false", ""), false},
                          Case{with("\"blocking\"", "\"answeredAt\":null,\"extra\":1,\"blocking\""), true},
                          Case{with("\"kind\":\"ask\"", "\"kind\":3"), false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(reads(c.text), c.readable);
    }
    Card read = decodeValue<Card>(base::parseJson(with("\"created\":86400.5", "\"created\":0")));
    EXPECT_EQ(read.created, *base::dateFromReferenceSeconds(0));
    // The id does not keep the border between the two fields, so different shots can share one.
    EXPECT_EQ((Shot{"ab", "c"}.id()), (Shot{"a", "bc"}.id()));
}

}  // namespace
}  // namespace vexo::critique
