// The shared pieces and the people column drawn headless: colour texts, avatars and their stack,
// the status pill, and the rows of the people column.

#include "Views/Avatar.h"
#include "Views/Colors.h"
#include "Views/HereNow.h"
#include "Views/StatusPill.h"

#include "RoomViewsFixture.h"

#include "Images/Bitmap.h"
#include "Images/EncodedImage.h"
#include "Kit/WebPictures.h"
#include "TestSupport/LoopbackServer.h"

namespace chambers {
namespace {

using namespace vexo::ui;
using testing::RoomViewsFixture;
using Status = RoomConnection::Status;

// Checks the colour functions by themselves, then draws avatars, the status pill and the people
// column without a window and looks for their texts, symbols, shapes and tooltips. Pictures come
// from a small local web server, so the avatar goes through its real loading path. The people
// column is fed through the fixture's room: init sets people and records, editing places a mark,
// and take delivers a later change.
TEST(RoomColors, HexTextsReadAsTheServiceMeansThemAndNoteNamesPickTheirFills) {
    const RGBA orange{1, 0x88 / 255.0, 0, 1}, grey{0x88 / 255.0, 0x88 / 255.0, 0x88 / 255.0, 1}, blue{0, 0, 1, 1},
        black{0, 0, 0, 1}, abc{0, 0x0a / 255.0, 0xbc / 255.0, 1};
    struct Case {
        std::string text;
        RGBA expected;
    };
    // Signs # are dropped at both ends, and the rest is read as one hexadecimal number whose low
    // 24 bits are the colour. "abc" is therefore 0x000abc, not each digit doubled, and "ff0000ff"
    // loses its leading ff and comes out blue. A leading plus or a negative zero is accepted; -1,
    // a leading space, letters that are no digits and the nine digits of "123456789", more than 32
    // bits hold, give the grey.
    for (const auto& [text, expected] : std::vector<Case>{{"#ff8800", orange}, {"ff8800", orange}, {"##ff8800##", orange},
                                                          {"", grey}, {"#", grey}, {"zz", grey}, {"123456789", grey},
                                                          {" ff8800", grey}, {"+ff", blue}, {"ff0000ff", blue},
                                                          {"-0", black}, {"-1", grey}, {"abc", abc}})
        EXPECT_EQ(RoomViewsFixture::rgb(hexColor(text)), expected) << '"' << text << '"';

    EXPECT_EQ(RoomViewsFixture::rgb(noteFill("light-blue")), RoomViewsFixture::rgb(noteFill("blue")));
    EXPECT_EQ(RoomViewsFixture::rgb(noteFill("blue")), RoomViewsFixture::rgb(hexColor("a5d8ff")));
    // A name without a fill of its own, such as pink, takes the same pale yellow as yellow itself.
    for (const char* pale : {"yellow", "pink", ""})
        EXPECT_EQ(RoomViewsFixture::rgb(noteFill(pale)), RoomViewsFixture::rgb(hexColor("ffec99"))) << pale;
    EXPECT_EQ(RoomViewsFixture::rgb(noteFill("grey")), RoomViewsFixture::rgb(hexColor("dee2e6")));
}

struct RoomViewsTest : RoomViewsFixture {
    vexo::testing::LoopbackServer server;

    static std::string png(int width, int height) {
        // Four bytes for each pixel, all 200. The cast comes first so that the product is worked
        // out in size_t and not in int.
        vexo::images::Bitmap bitmap{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 200)};
        auto encoded = vexo::images::encodePNG(bitmap);
        return std::string(encoded->begin(), encoded->end());
    }
};

TEST_F(RoomViewsTest, AvatarsShowTheInitialInARingAndStacksCountPastFive) {
    // The ring is a twelfth of the avatar's size but at least 1.5: 14 / 12 is about 1.17 and is
    // raised, 26 / 12 is about 2.17 and stands.
    EXPECT_EQ(Avatar::ringWidth(14), 1.5);
    EXPECT_DOUBLE_EQ(Avatar::ringWidth(26), 26.0 / 12);
    EXPECT_EQ(Avatar::initial(""), "");
    EXPECT_EQ(Avatar::initial("dev1"), "D");
    // The initial is a whole character, not a byte: the accented e takes two bytes in UTF-8 and
    // still gets its capital.
    EXPECT_EQ(Avatar::initial("\u00e9lan"), "\u00c9");

    Peer peer{"s", "a", "mira", "file:///etc/passwd", "#ff8800", false};
    Rendered avatar = draw(Avatar{peer, 26});
    Node initial = avatar.find(byText("M"));
    ASSERT_TRUE(initial.exists());
    EXPECT_EQ(initial.font().size, 26 * 0.45);
    EXPECT_EQ(initial.help(), "mira");
    EXPECT_TRUE(avatar.findAll(byKind(NodeKind::image)).empty()) << "an address that is not the web loads nothing";
    bool ringed = false;
    avatar.tree().visit([&](const Element& element) {
        if (element.kind() != NodeKind::shape) return;
        const auto& shape = std::get<ShapeContent>(element.node().content);
        if (shape.paint == ShapeContent::Paint::strokeBorder) {
            ringed = true;
            EXPECT_DOUBLE_EQ(shape.lineWidth, 26.0 / 12);
            EXPECT_EQ(rgb(shape.color), rgb(hexColor("ff8800")));
        }
    });
    EXPECT_TRUE(ringed);

    server.answer({200, png(64, 64), "image/png"});
    peer.avatar = server.origin() + "/mira.png";
    EXPECT_TRUE(draw(Avatar{peer, 26}).find(byText("M")).exists()) << "the initial while the picture loads";
    // Asks for the same address and size as the avatar, so the picture is ready for the next draw.
    ASSERT_TRUE(waitFor([&] { return vexo::WebPictures::shared().picture(vexo::URL(*peer.avatar), 26, 26) != nullptr; }));
    Rendered loaded = draw(Avatar{peer, 26});
    EXPECT_FALSE(loaded.find(byText("M")).exists());
    ASSERT_EQ(loaded.findAll(byKind(NodeKind::image)).size(), 1u);
    EXPECT_EQ(loaded.find(byKind(NodeKind::image)).help(), "mira");
    // Two draws and the waiting in between made one request, so the picture is fetched once and
    // then reused.
    ASSERT_EQ(server.received().size(), 1u);

    auto people = [](int count) {
        std::vector<Peer> peers;
        // Every name starts with p, so counting the letter P counts the avatars drawn.
        for (int i = 0; i < count; ++i) peers.push_back({"s" + std::to_string(i), "a", "p" + std::to_string(i), {}, "#123456", false});
        return peers;
    };
    // A stack draws five avatars at most and counts the rest: 6 people give +1, 12 give +7, and 5
    // still fit without a badge.
    for (auto [count, badge] : std::vector<std::pair<int, std::string>>{{0, ""}, {5, ""}, {6, "+1"}, {12, "+7"}}) {
        Rendered stack = draw(AvatarStack{people(count), 22});
        EXPECT_EQ(stack.findAll(byText("P")).size(), static_cast<std::size_t>(std::min(count, 5))) << count;
        // Looks for either badge, so that the counts without one prove that neither appears.
        EXPECT_EQ(stack.find(byText("+1") || byText("+7")).exists(), !badge.empty()) << count;
        if (!badge.empty()) {
            EXPECT_TRUE(stack.find(byText(badge)).exists()) << count;
        }
    }
}

TEST_F(RoomViewsTest, ThePillNamesTheLinkInItsColourWithTheReasonAsTooltip) {
    const vexo::Appearance& a = vexo::AppearanceCenter::shared().current();
    struct Case {
        Status status;
        std::string word;
        Color color;
        std::optional<std::string> tooltip;
    };
    // Connecting and live carry no reason and must have no tooltip; the other two must show the
    // very text their status was made with. A failed link reads "Offline", not the name of its
    // kind.
    for (const auto& [status, word, color, tooltip] : std::vector<Case>{
             {Status::connecting(), "Connecting", a.colors.secondaryText, std::nullopt},
             {Status::live(), "Live", a.colors.success, std::nullopt},
             {Status::reconnecting("Connection lost"), "Reconnecting", a.colors.warning, "Connection lost"},
             {Status::failed("Signed out"), "Offline", a.colors.error, "Signed out"},
         }) {
        Rendered pill = draw(StatusPill{status});
        Node text = pill.find(byText(word));
        ASSERT_TRUE(text.exists()) << word;
        EXPECT_EQ(text.color(), rgb(color)) << word;
        EXPECT_EQ(text.help().value_or(""), tooltip.value_or("")) << word;
    }
}

TEST_F(RoomViewsTest, ThePeopleColumnListsEveryoneWithWhatTheyDo) {
    Rendered empty = draw(HereNow{room});
    EXPECT_TRUE(empty.find(byText("HERE NOW \u00b7 0")).exists());
    EXPECT_TRUE(empty.findAll(byKind(NodeKind::image)).empty());

    // This person is counted too, so two others make the heading's 3. Only ana is given a presence
    // record, which leaves bo to be described as a browser.
    init(peer("dev1"), {peer("ana", "#00ff00"), peer("bo", "#0000ff", true)},
         note("n1", 1) + "," + note("n2", 2) + "," + note("n3", 3) + "," + presence("ana", "VEXO on Laptop", "Fix the build"));
    // Position 2 counted from zero is the third note, shown to people as number 3.
    editing("ana", 2);
    Rendered column = draw(HereNow{room});
    EXPECT_TRUE(column.find(byText("HERE NOW \u00b7 3")).exists());
    EXPECT_TRUE(column.find(byText("you")).exists());
    EXPECT_EQ(column.findAll(byText("you")).size(), 1u);
    EXPECT_TRUE(column.find(byText("VEXO on Studio")).exists()) << "this client's own presence";
    EXPECT_EQ(column.find(bySymbol("eye")).help(), "Watching");
    EXPECT_TRUE(column.find(byText("a browser")).exists()) << "bo has no presence";
    Node edited = column.find(byText("editing note 3"));
    ASSERT_TRUE(edited.exists());
    EXPECT_EQ(edited.color(), rgb(hexColor("#00ff00")));
    EXPECT_FALSE(column.find(byText("Fix the build")).exists()) << "editing shows over the working text";

    // Removes the note but not ana's mark on it. A mark whose note is gone has no number to show,
    // so her row goes back to the working text from her presence.
    take(R"({"t":"diff","diff":{"removed":{"n3":{}}}})");
    Rendered after = draw(HereNow{room});
    EXPECT_FALSE(after.find(byText("editing note 3")).exists());
    EXPECT_TRUE(after.find(byText("Fix the build")).exists());
    EXPECT_TRUE(after.find(bySymbol("terminal")).exists());
}

}  // namespace
}  // namespace chambers
