// The stored form of a published record.

#include "Published.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vexo::exhibit {
namespace {

// Builds the one record from which both tests derive their JSON, through `publishedText` and back
// through `publishedFrom`. Values go in by position, so they depend on the field order of
// `Published`. The date is 978307200.5 seconds after 1970, which is stored as 0.5, and the folder
// is left unset.
Published publishedSample() {
    return Published{"d7",
                     "019a2b-thread",
                     "Report",
                     "report-019a2b",
                     "/home/ada/report.html",
                     URL("https://pages.forgely.test/p/report"),
                     URL("https://pages.forgely.test/d/d7"),
                     true,
                     "ada/vexo-artifacts \u00B7 artifacts",
                     Date() + std::chrono::milliseconds(978307200500),
                     3,
                     std::nullopt};
}

std::string publishedText(const Published& record) {
    Data bytes = encodeJSON(record);
    return std::string(bytes.begin(), bytes.end());
}

Published publishedFrom(std::string_view text) { return decodeJSON<Published>(Data(text.begin(), text.end())); }

TEST(PublishedRecord, WritesEveryKeyInOrderWithTheFolderOnlyWhenKnownAndReadsItBack) {
    Published record = publishedSample();
    std::string text = publishedText(record);
    // The comparison is byte for byte: it pins key order, slashes written as `\/` and the middle
    // dot left unescaped.
    EXPECT_EQ(text,
              R"({"id":"d7","thread":"019a2b-thread","name":"Report","preview":"report-019a2b",)"
              R"("source":"\/home\/ada\/report.html","url":"https:\/\/pages.forgely.test\/p\/report",)"
              R"("deploymentURL":"https:\/\/pages.forgely.test\/d\/d7","isPublic":true,)"
              R"("home":"ada\/vexo-artifacts · artifacts","publishedAt":0.5,"revisions":3})")
        << "dates are seconds since 2001, no folder key without a folder";
    EXPECT_EQ(publishedFrom(text), record);

    record.folder = "/home/ada/app";
    EXPECT_NE(publishedText(record).find(R"("folder":"\/home\/ada\/app")"), std::string::npos);
    EXPECT_EQ(publishedFrom(publishedText(record)), record);

    // Equality covers more than the id: a new revision count alone makes a different record.
    Published other = record;
    other.revisions = 4;
    EXPECT_NE(other, record);
    EXPECT_EQ(other.id, record.id);
}

TEST(PublishedRecord, ReadsNullFoldersAndExtraKeysButFailsForMissingOrWrongValues) {
    std::string base = publishedText(publishedSample());
    // Without its closing brace the text can take more keys; each use below adds the brace again.
    base.pop_back();
    EXPECT_EQ(publishedFrom(base + R"(,"folder":null,"extra":[1]})"), publishedSample());
    std::string zero = base;
    zero.replace(zero.find("0.5"), 3, "0");
    EXPECT_EQ(publishedFrom(zero + "}").publishedAt, Date() + std::chrono::seconds(978307200)) << "0 is 2001-01-01";

    struct Case {
        std::string from;
        std::string to;
    };
    // The first case removes the comma along with the key, so the text stays valid JSON and the
    // failure comes from the missing value. The others give a string for a bool, null for a
    // required id, an address without a scheme and a fraction for a whole number.
    for (const Case& bad : {Case{R"(,"revisions":3)", ""}, Case{R"("isPublic":true)", R"("isPublic":"true")"},
                            Case{R"("id":"d7")", R"("id":null)"}, Case{R"("url":"https:\/\/pages.forgely.test\/p\/report")", R"("url":"report")"},
                            Case{R"("revisions":3)", R"("revisions":3.5)"}}) {
        std::string text = base + "}";
        std::size_t at = text.find(bad.from);
        // Stops when a pattern no longer occurs in the sample, before `replace` is given an
        // invalid position.
        ASSERT_NE(at, std::string::npos) << bad.from;
        text.replace(at, bad.from.size(), bad.to);
        EXPECT_THROW(publishedFrom(text), DecodingError) << text;
    }
}

}  // namespace
}  // namespace vexo::exhibit
