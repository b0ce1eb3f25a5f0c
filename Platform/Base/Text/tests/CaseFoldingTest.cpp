// Tests of case folding and case-insensitive containment.

#include "Base/CaseFolding.h"

#include <gtest/gtest.h>

#include <thread>

#include "Base/Collation.h"
#include "Base/Graphemes.h"

namespace vexo::base {
namespace {

// Checks folding by exact output bytes, containment by yes or no, and then both kinds of helper
// under concurrent use. The two spellings of one word declared here differ in bytes but are
// canonically equivalent, so the tables use them to show that either form can stand as text or as
// needle.
constexpr std::string_view cafeComposed = "Caf\xC3\xA9";
constexpr std::string_view cafeDecomposed = "Cafe\xCC\x81";

TEST(CaseFolding, FoldsCaseAndCanonicalForms) {
    struct Case {
        std::string_view text;
        std::string_view folded;
    };
    const Case cases[] = {
        {"Hello World", "hello world"},
        {"Stra\xC3\x9F" "e", "strasse"},
        {"STRASSE", "strasse"},
        {cafeComposed, "caf\xC3\xA9"},
        {cafeDecomposed, "caf\xC3\xA9"},
        {"CAF\xC3\x89", "caf\xC3\xA9"},
        {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x83"},  // ΣΑΣ, no final-sigma rule in folding
        {"\xC4\xB0", "i\xCC\x87"},                                // İ folds to i + dot, not the Turkic i
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(foldCase(c.text), c.folded);
    }
}

TEST(CaseFolding, ContainsIgnoresCaseButNotAccents) {
    struct Case {
        std::string text;
        std::string needle;
        bool contained;
    };
    // A hit has to end on a character boundary. In q, accent, q the first q is refused because the
    // accent belongs to it, and the search must go on to the second one. The sharp s folds to
    // "ss", so it matches in both directions, even when it is the whole needle.
    const Case cases[] = {
        {"Hello World", "o w", true},
        {"Hello World", "WORLD", true},
        {std::string(cafeComposed) + " au lait", "CAF\xC3\x89", true},
        {std::string(cafeDecomposed) + " au lait", "caf\xC3\xA9", true},
        {std::string(cafeComposed), "cafe\xCC\x81", true},
        {std::string(cafeDecomposed), std::string(cafeComposed), true},
        {"Cafe", "\xC3\xA9", false},
        {std::string(cafeComposed), "cafe", false},
        {std::string(cafeDecomposed), "cafe", false},
        {"Stra\xC3\x9F" "e", "STRASSE", true},
        {"STRASSE", "stra\xC3\x9F" "e", true},
        {"Stra\xC3\x9F" "e", "ss", true},
        {"Strasse", "\xC3\x9F", true},
        {"q\xCC\x81", "q", false},  // q with an accent that has no composed form
        {"q\xCC\x81q", "Q", true},
        {"abc", "abcd", false},
        {"", "a", false},
        {"anything", "", true},
        {"", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.needle);
        EXPECT_EQ(containsCaseInsensitive(c.text, c.needle), c.contained);
    }
}

TEST(CaseFolding, UnicodeHelpersWorkOnSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    // One int per thread: the threads write to different elements, so the counters need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop goes on changing its own copy while the
        // threads run.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; ++i) {
                std::string needle = "item" + std::to_string(t);
                if (!containsCaseInsensitive("An ITEM" + std::to_string(t) + " here", needle)) ++failures[t];
                if (compareStandard("file2", "file10") >= 0) ++failures[t];
                if (graphemeCount("a\r\nb") != 3) ++failures[t];
            }
        });
    }
    // The counters may be read only after the joins, which make the threads' writes visible here.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace vexo::base
