// Writes one HTML page that shows every chrome view of the kit in the light and the dark scheme,
// so a person can open it in a browser and look. The page is kept under the build folder.

#include "Kit/Buttons.h"
#include "Kit/Controls.h"
#include "Kit/Modal.h"
#include "Kit/PageChrome.h"
#include "Kit/PageSidebar.h"
#include "Kit/Toolbar.h"

#include "ThemeFixture.h"

#include "UI/Html.h"
#include "UI/Views.h"

#include "TestSupport/TestArtefacts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vexo {
namespace {

using namespace ui;

// Builds a list of named views, renders each of them in a light and a dark section, and joins the
// markup into one page that is written out and then searched for telltale strings. An entry holds
// a function rather than a finished view, so the view is built at the moment its section is
// rendered. The entry's flag picks one of two themes that differ only in their control switches.
// Both sections share one filter state, which the page headers bind to. The page is written before
// its content is checked, so a failed expectation still leaves a page to look at.
struct Exhibit {
    // Becomes the heading above the view. It is escaped on the way into the page, so it may hold
    // markup characters.
    std::string name;
    // Runs after exhibits() has returned, so a closure must capture by value whatever it needs
    // from there.
    std::function<View()> view;
    bool styled = false;  // shown with shimmer, hints and a ringed dot turned on
};

// The order of this list is the order on the page, and an entry added here appears in both
// sections. The function is called once for each scheme, so the two sections never share a view.
std::vector<Exhibit> exhibits(const State<std::string>& filter) {
    // Puts a view on a rounded panel of its own. The sidebar entry captures this lambda by copy,
    // since the local one is gone by the time the entry runs.
    auto card = [](View content) {
        return std::move(content).padding(16).background(RoundedRectangle(10).fill(Color::system(SystemColor::textBackground)));
    };
    return {
        {"Buttons",
         [] {
             // Each style appears enabled and disabled, and the second argument of the secondary
             // style tells Delete from Cancel.
             return HStack({.spacing = 10},
                           {Button([] {}, Text("Publish")).buttonStyle(VEXOPrimaryButtonStyle(34)),
                            Button([] {}, Text("Disabled")).buttonStyle(VEXOPrimaryButtonStyle(30)).disabled(true),
                            Button([] {}, Text("Cancel")).buttonStyle(VEXOSecondaryButtonStyle(30, false)),
                            Button([] {}, Text("Delete")).buttonStyle(VEXOSecondaryButtonStyle(30, true)),
                            Button([] {}, Text("Off")).buttonStyle(VEXOSecondaryButtonStyle(30, false)).disabled(true)});
         }},
        {"Buttons with shortcut hints",
         [] {
             // The shortcut is attached outside the button and its style. The hints are drawn only
             // under the styled theme, hence the true that closes this entry. One chord has a
             // modifier and one has none, so both forms of the hint can be seen.
             return HStack({.spacing = 10},
                           {vexoKeyboardShortcut(Button([] {}, Text("Run")).buttonStyle(VEXOPrimaryButtonStyle(30)),
                                                 KeyEquivalent::returnKey(), EventModifiers::command),
                            vexoKeyboardShortcut(Button([] {}, Text("Close")).buttonStyle(VEXOSecondaryButtonStyle(30, false)),
                                                 KeyEquivalent::escape(), EventModifiers::none)});
         },
         true},
        {"Page header",
         [filter] {
             // The title holds <, & and > on purpose: the test looks for its escaped form in the
             // finished page. The filter state starts at "Running", which is one of the three
             // names given here, so the header has a current filter to mark.
             return View(PageHeader("Automations <&>", 12, {"All", "Running", "Failed"}, filter.binding(), [] {
                        // The magnifyingglass symbol is one of the strings the test searches for,
                        // so renaming it here means changing the check too.
                        return HStack({.spacing = 6}, {PageHeaderButton("magnifyingglass", "Search", false, [] {}),
                                                       PageHeaderButton("plus", "New Automation", true, [] {})});
                    }))
                 .frame({.width = 620});
         }},
        {"Page header without filters",
         [filter] { return View(PageHeader("Projects", std::nullopt, {}, filter.binding())).frame({.width = 620}); }},
        {"Page sidebar",
         [card] {
             // The width is set on the stack before the card adds its padding, so the panel comes
             // out at 16 + 260 + 16 = 292 wide.
             return card(VStack({.alignment = HAlign::leading, .spacing = 0},
                                {PageSidebarHeader("Prompts",
                                                   [] {
                                                       // The label "Filter" is expected in the page as an
                                                       // aria-label, because an icon alone gives the button
                                                       // no readable name.
                                                       return HStack({PageSidebarIconButton("plus", "New Prompt", false, [] {}),
                                                                      PageSidebarIconButton("line.3.horizontal.decrease",
                                                                                            "Filter", true, [] {})});
                                                   }),
                                 PageSidebarSection("Library"), PageSidebarRow("Inbox", "folder", true, [] {}),
                                 PageSidebarRow("Drafts", "doc.text", false, [] {}),
                                 PageSidebarRow("No symbol", std::nullopt, false, [] {}),
                                 PageSidebarNote("Prompts live in git repositories; edits are committed as you save.")})
                             .frame({.width = 260}));
         }},
        {"Row backgrounds",
         [] {
             // The first two arguments are selected and hovering. Both colour overrides are left
             // out, so what shows is what the theme itself gives.
             return HStack({.spacing = 8},
                           {Text("Selected").padding(8).background(VEXORowBackground(true, false, 6, std::nullopt, std::nullopt)),
                            Text("Hovered").padding(8).background(VEXORowBackground(false, true, 6, std::nullopt, std::nullopt)),
                            Text("Plain").padding(8).background(VEXORowBackground(false, false, 6, std::nullopt, std::nullopt))});
         }},
        {"Layered shadow",
         [] {
             // The ring has a spread of 1 and no blur, which draws a hairline. The second layer is
             // moved down by 6 and blurred by 18.
             LayeredShadow shadow({ShadowLayer::ring(Color::black().withAlpha(0.08), 1),
                                   ShadowLayer{Color::black().withAlpha(0.12), 0, 6, 18, 0}});
             // The shadow takes its outline from the shape passed here, not from the card, so the
             // radius of 12 must match that of the fill.
             return vexoShadow(Text("Card with a layered shadow").padding(18).background(
                                   RoundedRectangle(12).fill(Color::system(SystemColor::textBackground))),
                               shadow, RoundedRectangle(12));
         }},
        {"Shimmer and dot badges",
         [] {
             // The only shimmering text in the gallery, so the test's search for the sweep depends
             // on this entry and on its styled flag. The same bell badge comes again in the next
             // entry without the flag, to show the plain dot beside the ringed one.
             return HStack({.spacing = 18},
                           {ShimmerText("Working on it…", true), VEXODotBadge(Symbol("bell").font(Font::system(18)), true),
                            VEXODotBadge(Symbol("bubble.left").font(Font::system(18)), true, Color::system(SystemColor::systemRed))});
         },
         true},
        {"Plain dot badge",
         [] { return VEXODotBadge(Symbol("bell").font(Font::system(18)), true); }},
        {"Window drag area", [] { return View(WindowDragArea()).frame({.width = 200, .height = 28}); }},
        {"Modal",
         [] {
             // The frame bounds the backdrop. With a card of 340 in a width of 560, 110 of the
             // backdrop stays visible on either side.
             return View(VEXOModal("Rename Thread", 340, [] {},
                                   [] {
                                       // The spacer takes up the free width and so pushes the
                                       // button to the trailing edge.
                                       return VStack({.alignment = HAlign::leading, .spacing = 12},
                                                     {Text("A modal on its backdrop."),
                                                      HStack({Spacer(), Button([] {}, Text("Rename"))
                                                                            .buttonStyle(VEXOPrimaryButtonStyle(30))})});
                                   }))
                 .frame({.width = 560, .height = 300});
         }},
    };
}

// Returns one section element for the scheme. Its background and text colour are worked out here
// by hand, because this wrapper is written as plain markup outside the view renderer.
std::string scheme(ColorScheme colorScheme, const State<std::string>& filter) {
    Appearance plain = Appearance::system();
    // A copy, so the switches set below leave the plain theme as it was.
    Appearance styled = plain;
    styled.controls.shimmer = true;
    styled.controls.showsShortcutHints = true;
    styled.controls.notificationDot = 8;
    bool isDark = colorScheme == ColorScheme::dark;
    ColorTraits traits{isDark, false};
    RGBA window = plain.colors.windowBackground.resolve(traits);
    RGBA text = plain.colors.text.resolve(traits);
    // With components from 0 to 1 the longest result is about 70 characters, for instance
    // rgb(255,255,255) with rgba(255,255,255,1.00), so the buffer has room to spare. Anything
    // longer would be cut off by snprintf, not written past the end.
    char style[160];
    // The casts cut off the fraction: a component of 0.5 gives 127.5 and is written as 127.
    std::snprintf(style, sizeof style, "background:rgb(%d,%d,%d);color:rgba(%d,%d,%d,%.2f);padding:24px;",
                  int(window.red * 255), int(window.green * 255), int(window.blue * 255), int(text.red * 255),
                  int(text.green * 255), int(text.blue * 255), text.alpha);
    std::string out = std::string("<section class=\"gallery\" style=\"") + style + "\"><h1>" +
                      (isDark ? "Dark" : "Light") + "</h1>";
    for (const Exhibit& exhibit : exhibits(filter)) {
        // Only the theme depends on the flag; the scheme is the same for the whole section.
        auto tree = render(exhibit.view(), testing::themed(exhibit.styled ? styled : plain, colorScheme));
        // The name is plain text and has to be escaped, while the tree's output is markup already
        // and would be shown as source if it were escaped again.
        out += "<h2>" + escapeHTML(exhibit.name) + "</h2><div class=\"exhibit\">" + tree.html() + "</div>";
    }
    return out + "</section>";
}

TEST(ChromeGallery, WritesEveryChromeViewInBothSchemes) {
    // Declared before both sections are built, so they read the same current filter.
    State<std::string> filter("Running");
    std::string body = "<style>body{margin:0;font-family:system-ui,sans-serif}h1{margin:0 0 8px;font-size:20px}"
                       "h2{font-size:12px;font-weight:600;opacity:.6;margin:22px 0 8px;text-transform:uppercase}"
                       ".exhibit{display:flex}</style>" +
                       scheme(ColorScheme::light, filter) + scheme(ColorScheme::dark, filter);
    std::string page = htmlPage("VEXO chrome views", body);

    std::filesystem::path file = vexo::testing::writeArtefact("chrome-gallery.html", page);
    // Fatal, since without the file there is no gallery to look at. The later checks read the
    // string in memory and do not open the file.
    ASSERT_TRUE(std::filesystem::exists(file));

    EXPECT_NE(page.find("<h1>Light</h1>"), std::string::npos);
    EXPECT_NE(page.find("<h1>Dark</h1>"), std::string::npos);
    // These two belong together: the first proves that the title was drawn, the second that it
    // never appears raw. The title reaches the page through tree.html(), so it is the renderer's
    // escaping that is tested, not the escapeHTML call on the names.
    EXPECT_NE(page.find("Automations &lt;&amp;&gt;"), std::string::npos);
    EXPECT_EQ(page.find("Automations <&>"), std::string::npos);
    EXPECT_NE(page.find("data-symbol=\"magnifyingglass\""), std::string::npos);
    EXPECT_NE(page.find("aria-label=\"Filter\""), std::string::npos);
    EXPECT_NE(page.find("aria-selected=\"true\""), std::string::npos);
    // Present only if the styled theme reached the shimmer entry.
    EXPECT_NE(page.find("vx-sweep"), std::string::npos);
    EXPECT_NE(page.find("radial-gradient"), std::string::npos);  // the ring cut out of the badged symbol
    // Command with the return key is spelled this way in the hint beside Run.
    EXPECT_NE(page.find("Ctrl+Enter"), std::string::npos);
    // The primary fill in each scheme: black at 0.92 in the light, white at 0.92 in the dark.
    EXPECT_NE(page.find("background:rgba(0,0,0,0.92)"), std::string::npos);
    EXPECT_NE(page.find("background:rgba(255,255,255,0.92)"), std::string::npos);
}

}  // namespace
}  // namespace vexo
