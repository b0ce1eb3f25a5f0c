// A preview tab's title and its gallery steps.

#include "Controller/PreviewTitle.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vexo::peephole {
namespace {

// Hand-built preview states go through previewTitle and steppedGallery, and the returned title or
// state is compared with the expected one. A gallery is a run of file URLs numbered from 1, so a
// picture's number equals its position until pictures are dropped. A lambda over a set answers
// whether a picture exists, so nothing has to be on disk.
std::vector<URL> pictures(int count) {
    std::vector<URL> out;
    for (int k = 1; k <= count; ++k) out.push_back(URL("file:///p/" + std::to_string(k) + ".png"));
    return out;
}

TEST(PreviewTitleTest, TitleOfAState) {
    // A name set on the state wins. Without one, the position is added only if the shown picture
    // is in a gallery of more than one: 9.png is not among 1 to 5, and "1 of 1" is left out.
    const std::pair<PreviewState, std::string> cases[] = {
        {{URL("file:///p/2.png"), "Shots", pictures(5)}, "Shots"},
        {{URL("file:///p/2.png"), std::nullopt, pictures(5)}, "2.png \xE2\x80\x94 2 of 5"},
        {{URL("file:///p/9.png"), std::nullopt, pictures(5)}, "9.png"},
        {{URL("file:///p/1.png"), std::nullopt, pictures(1)}, "1.png"},
        {{URL("file:///docs/a%20b.md"), std::nullopt, std::nullopt}, "a b.md"},
        {{URL("http://127.0.0.1:5173/x"), std::nullopt, std::nullopt}, "127.0.0.1"},
        {{URL("data:text/html,hi"), std::nullopt, std::nullopt}, "data:text/html,hi"},
    };
    for (const auto& [state, title] : cases) EXPECT_EQ(previewTitle(state), title) << state.url.string();
}

TEST(PreviewTitleTest, StepsSkipAndDropGonePicturesWithoutWrapping) {
    std::set<std::string> gone{"file:///p/3.png", "file:///p/4.png"};
    // Holds the set by reference, so a name inserted later counts as gone in the next step.
    auto exists = [&](const URL& url) { return !gone.contains(url.string()); };
    PreviewState second{URL("file:///p/2.png"), std::nullopt, pictures(5)};

    std::optional<PreviewState> forward = steppedGallery(second, 1, exists);
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->url, URL("file:///p/5.png"));
    // The step from 2 passes 3 and 4 and lands on 5; both leave the gallery, which makes 5 the
    // third of three.
    EXPECT_EQ(forward->gallery, (std::vector<URL>{URL("file:///p/1.png"), URL("file:///p/2.png"), URL("file:///p/5.png")}));
    EXPECT_EQ(previewTitle(*forward), "5.png \xE2\x80\x94 3 of 3");

    EXPECT_EQ(steppedGallery(*forward, 1, exists), std::nullopt);
    PreviewState fifth{URL("file:///p/5.png"), std::nullopt, pictures(5)};
    std::optional<PreviewState> back = steppedGallery(fifth, -1, exists);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->url, URL("file:///p/2.png"));
    EXPECT_EQ(back->gallery->size(), 3u);

    gone.insert("file:///p/1.png");
    EXPECT_EQ(steppedGallery(second, -1, exists), std::nullopt) << "nothing left backwards: nothing saved";
    // A shown picture outside the gallery has no place to step from, and a state without a gallery
    // has nowhere to step.
    EXPECT_EQ(steppedGallery({URL("file:///q.png"), std::nullopt, pictures(5)}, 1, exists), std::nullopt);
    EXPECT_EQ(steppedGallery({URL("file:///p/1.png"), std::nullopt, std::nullopt}, 1, exists), std::nullopt);
}

}  // namespace
}  // namespace vexo::peephole
