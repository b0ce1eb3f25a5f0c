// Preview names, slugs, artifact keys and the entries a published folder leaves out.

#include "Publisher/Publisher.h"

#include <gtest/gtest.h>

namespace vexo::exhibit {
namespace {

// Calls the static naming helpers of `Publisher` on tables of input and expected text, with no
// files or network. The tests build on each other: a slug is the first part of a preview name, a
// key separates names whose slugs agree, and a distinct preview name separates threads whose short
// forms agree.
TEST(PreviewNames, FollowTheNameAndTheThread) {
    struct Case {
        std::string name;
        std::string thread;
        std::string preview;
    };
    // Only the exact lower-case "workspace" shortens to "ws"; other threads lose their dashes, go
    // to lower case and keep six characters, not bytes ("ÄÖ-019a2b" gives "äö019a"). A name with
    // an empty slug becomes "artifact".
    for (const Case& c : {Case{"My Report!", "workspace", "my-report-ws"},
                          Case{"", "ABC-123-def", "artifact-abc123"},
                          Case{"x", "Workspace", "x-worksp"},
                          Case{"Отчёт", "ÄÖ-019a2b", "artifact-äö019a"},
                          Case{"a very long name indeed, longer than the cut", "t1", "a-very-long-name-indeed-t1"},
                          Case{"report", "", "report-"}}) {
        EXPECT_EQ(Publisher::previewName(c.name, c.thread), c.preview) << c.name << " / " << c.thread;
    }
}

TEST(PreviewNames, SlugsHoldOnlyLowerCaseLettersDigitsAndInnerDashesWithinTheMaximum) {
    struct Case {
        std::string text;
        std::optional<std::size_t> max;
        std::string slug;
    };
    // The cut comes before the trim: "abc-def" cut to 4 is "abc-", which ends as "abc".
    for (const Case& c : {Case{"  Hello,  World!! ", 24, "hello-world"}, Case{"Straße 2", 24, "stra-e-2"},
                          Case{"abc def", 4, "abc"}, Case{"---", 24, ""}, Case{"Отчёт", std::nullopt, ""},
                          Case{"A-b_C", std::nullopt, "a-b-c"}}) {
        std::string slug = Publisher::slugify(c.text, c.max);
        EXPECT_EQ(slug, c.slug) << c.text;
        if (c.max) {
            EXPECT_LE(slug.size(), *c.max);
        }
    }
}

TEST(PreviewNames, KeysTellApartNamesThatShareAPreviewName) {
    EXPECT_EQ(Publisher::artifactKey("Report"), Publisher::artifactKey("report!"));
    EXPECT_NE(Publisher::artifactKey("Отчёт"), Publisher::artifactKey("Анализ"));
    EXPECT_NE(Publisher::artifactKey("the quarterly report for the north region"),
              Publisher::artifactKey("the quarterly report for the south region"))
        << "names alike in their first 24 slug characters";

    // Both threads shorten to "019a2b", so only the eight characters in the middle can tell the
    // names apart.
    std::string one = Publisher::distinctPreviewName("report", "019a2b0001", "report");
    std::string two = Publisher::distinctPreviewName("report", "019a2b0002", "report");
    EXPECT_NE(one, two);
    EXPECT_TRUE(one.starts_with("report-")) << one;
    EXPECT_TRUE(one.ends_with("-019a2b")) << one;
    EXPECT_EQ(one.size(), std::string("report-12345678-019a2b").size());
    // The slug is cut to 15 here: 15 + 1 + 8 = 24, the room a slug alone has in a plain preview
    // name.
    EXPECT_EQ(Publisher::distinctPreviewName("a very long name indeed", "t", "k").substr(0, 16), "a-very-long-nam-");
}

TEST(PreviewNames, FoldersLeaveOutSecretsAndDependencies) {
    struct Case {
        std::string path;
        bool excluded;
    };
    // A whole path component has to match, at any depth, so "node_modules2" and ".envrc" stay
    // while ".env.local" goes.
    for (const Case& c : {Case{".git", true}, Case{"web/.git/config", true}, Case{".env", true}, Case{".env.local", true},
                          Case{"a/.npmrc", true}, Case{".DS_Store", true}, Case{"web/node_modules/x/y.js", true},
                          Case{".envrc", false}, Case{"my.env", false}, Case{"node_modules2/x", false},
                          Case{"docs/index.html", false}, Case{"//a//b", false}}) {
        EXPECT_EQ(Publisher::isExcluded(c.path), c.excluded) << c.path;
    }
}

}  // namespace
}  // namespace vexo::exhibit
