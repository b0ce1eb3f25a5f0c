// Tests of pending messages: recognising them among transcript user entries (white space,
// pictures, long messages), the picture files they mention, the bubble text and squashing.

#include "Chat/Pending.h"

#include "Transcripts/Entry.h"

#include "Base/UserFolders.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo::parley {
namespace {

using transcripts::Entry;

// The matching and bubble tests vary just the text; the other arguments are the same for each
// message.
Pending pendingOf(std::string text) { return Pending(std::move(text), false, false, std::nullopt, false, 0, {}); }

// The pictures are default-made values, so a test can depend on how many there are but not on what
// they hold.
Entry userEntry(std::string text, int pictures = 0) {
    Entry::User user{std::move(text), {}};
    for (int index = 0; index < pictures; ++index) user.images.emplace_back();
    return Entry{"u", user, std::nullopt};
}

TEST(Pending, MatchesTranscriptCopies) {
    // Ten letters more than the 200 that have to agree. In the cases below, 200 equal letters
    // followed by other text match, while 199 equal letters and then a "b" do not.
    std::string longText(210, 'a');
    struct Case {
        std::string sent;
        Entry entry;
        bool matches;
    };
    // Runs of white space count as one space, and the entry may go on after the sent text but not
    // start before it. A picture path is left out of the comparison, as is an "[Image #1]" mark.
    // When nothing but the picture was sent, the entry must hold a picture and no other text.
    const Case cases[] = {
        {"fix  the\nbug ", userEntry(" fix the bug"), true},
        {"fix the bug", userEntry("fix the bug, and the test"), true},
        {"fix the bug", userEntry("please fix the bug"), false},
        {"@~/shots/a.png look", userEntry("look"), true},
        {"@~/shots/a.png look", userEntry("[Image #1] look"), true},
        {"@~/shots/a.png", userEntry("", 1), true},
        {"@~/shots/a.png", userEntry("look"), false},
        {"@~/shots/a.png", userEntry("", 0), false},
        {"look", userEntry("", 1), false},
        {longText, userEntry(longText.substr(0, 200) + "b and more"), true},
        {longText, userEntry(longText.substr(0, 199) + "b"), false},
        {"fix the bug", Entry{"a", Entry::Assistant{"fix the bug"}, std::nullopt}, false},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(pendingOf(entry.sent).matches(entry.entry), entry.matches) << entry.sent;
    }
}

TEST(Pending, FindsPictureFilesAndHidesThemInTheBubble) {
    // The quotes let the path contain a space, the ending is recognised in capitals, and "~" is
    // replaced by the home folder. The bare "notes.png" is not taken as a file and so stays in the
    // bubble.
    auto quoted = pendingOf(R"(see @"/tmp/My Shots/A.PNG" and ~/b.jpeg then notes.png)");
    EXPECT_EQ(quoted.imageFiles(),
              (std::vector<std::string>{"/tmp/My Shots/A.PNG", base::homeFolder().string() + "/b.jpeg"}));
    // Each path is cut out but the spaces on both sides of it stay, hence the two spaces in a row.
    // The next check shows that the ends are trimmed.
    EXPECT_EQ(quoted.shownText(), "see  and  then notes.png");
    EXPECT_EQ(pendingOf(" @/tmp/a.gif\n").shownText(), "");
    EXPECT_TRUE(pendingOf("plain text").imageFiles().empty());
    EXPECT_EQ(Pending::words(" [Image #2]  hello\tthere\n"), "hello there");
}

TEST(Pending, SquashKeepsLowercaseLettersMarksAndDigits) {
    // The two expected literals are joined into one string. Spaces, punctuation, the dash and the
    // underscore go.
    EXPECT_EQ(squash("Héllo, World! 42 — ok_?"), "héllowor" "ld42ok");
    // Lowering reaches beyond ASCII, to accented and Cyrillic letters, and "3.5" loses its point
    // and becomes "35".
    EXPECT_EQ(squash("Ünïcode ЖУК 3.5"), "ünïcodeжук35");
    EXPECT_EQ(squash(" \n\t--"), "");
}

}  // namespace
}  // namespace vexo::parley
