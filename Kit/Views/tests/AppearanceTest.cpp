// The theme value: built-in defaults, constructors and how the default colours resolve.

#include "Kit/Appearance.h"

#include "ThemeFixture.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

using testing::dark;
using testing::light;
using testing::withAlpha;
using ui::Color;
using ui::SystemColor;
using W = ui::FontWeight;

// Checks the theme as a plain value, with no view and no centre: the built-in numbers of its
// groups, what the constructors fill in, the texts of its enumerations and how colours resolve.
// Colours are compared in two ways. Against `sys` the unresolved values must be equal, which shows
// which system colour a token stands for; through `light` and `dark` the resolved components are
// compared, for tokens that depend on the appearance.
Color sys(SystemColor name) { return Color::system(name); }

// Every argument is the same odd colour, so a later token that wrongly took its value from an
// argument would turn up as #123456.
TEST(Appearance, ColorsConstructorFillsTheEightLaterTokens) {
    AppearanceColors base = AppearanceColors::system();
    Color odd = Color::hex("#123456");
    AppearanceColors colors(odd, odd, odd, odd, odd, odd, odd, odd, odd, odd, odd, odd, odd, odd, odd, odd, odd, odd,
                            odd, odd, odd, odd, odd, odd, odd, odd);
    EXPECT_EQ(colors.card, sys(SystemColor::textBackground));
    EXPECT_EQ(colors.surface, sys(SystemColor::controlBackground));
    EXPECT_EQ(colors.textOnFill, sys(SystemColor::white));
    EXPECT_EQ(colors.statusBarBorder, sys(SystemColor::separator));
    EXPECT_EQ(colors.panelBorder, sys(SystemColor::separator));
    EXPECT_FALSE(colors.stageEmptyBackground.has_value());
    // The fill and the text on it swap between the appearances: nearly opaque black under white in
    // light, nearly opaque white under black in dark.
    EXPECT_EQ(light(colors.primaryFill), (ui::RGBA{0, 0, 0, 0.92}));
    EXPECT_EQ(dark(colors.primaryFill), (ui::RGBA{1, 1, 1, 0.92}));
    EXPECT_EQ(light(colors.onPrimary), (ui::RGBA{1, 1, 1, 1}));
    EXPECT_EQ(dark(colors.onPrimary), (ui::RGBA{0, 0, 0, 1}));
    EXPECT_EQ(colors.primaryFill, base.primaryFill);
}

TEST(Appearance, DefaultColoursAreSystemColoursResolvedWhereDrawn) {
    AppearanceColors colors = AppearanceColors::system();
    struct Case {
        const char* token;
        Color color;
        Color expected;
    };
    // These are compared unresolved, so a token holding a fixed colour that merely looks like the
    // system one would not match.
    const Case cases[] = {
        {"windowBackground", colors.windowBackground, sys(SystemColor::windowBackground)},
        {"stageBorder", colors.stageBorder, sys(SystemColor::clear)},
        {"text", colors.text, sys(SystemColor::label)},
        {"tertiaryText", colors.tertiaryText, sys(SystemColor::tertiaryLabel)},
        {"accent", colors.accent, sys(SystemColor::controlAccent)},
        {"tabText", colors.tabText, sys(SystemColor::secondaryLabel)},
        {"controlRaisedFill", colors.controlRaisedFill, sys(SystemColor::label).withAlpha(0.12)},
        {"warning", colors.warning, sys(SystemColor::systemYellow)},
        {"success", colors.success, sys(SystemColor::systemGreen)},
    };
    for (const Case& c : cases) {
        // The cases share one expectation, so the trace is what names the token that failed.
        SCOPED_TRACE(c.token);
        EXPECT_EQ(c.color, c.expected);
    }
    EXPECT_FALSE(colors.sidebarBackground.has_value());
    // Opacity applies to the label as resolved in the window, light or dark.
    EXPECT_EQ(dark(colors.tabHoverFill), withAlpha(dark(sys(SystemColor::label)), 0.05));
    EXPECT_EQ(light(colors.controlFill), withAlpha(light(sys(SystemColor::label)), 0.06));
    AppearancePalette palette = AppearancePalette::system();
    EXPECT_EQ(palette.cyan, sys(SystemColor::systemTeal));
    EXPECT_EQ(palette.magenta, sys(SystemColor::systemPurple));
}

TEST(Appearance, BuiltInGroupsHoldTheirTables) {
    TypeScale type = TypeScale::system();
    EXPECT_EQ(type.title, FontSpec(15, W::medium));
    EXPECT_EQ(type.mono, FontSpec(12, W::regular, FontSpec::Design::monospaced));
    EXPECT_EQ(type.sidebarHeader, FontSpec(11, W::semibold));
    EXPECT_EQ(type.emptyTitle, FontSpec(13, W::medium));
    Spacing spacing = Spacing::regular();
    EXPECT_EQ(spacing.density, Spacing::Density::regular);
    // One sum stands for seven steps: it catches a change to a single step, but not two changes
    // that cancel out.
    EXPECT_EQ(spacing.xxs + spacing.xs + spacing.s + spacing.m + spacing.l + spacing.xl + spacing.xxl, 78);
    EXPECT_EQ(Radii::system(), (Radii{4, 5, 0, 0, 10}));
    ChromeMetrics metrics = ChromeMetrics::system();
    EXPECT_EQ(metrics.tabMaxWidth, 220);
    EXPECT_EQ(metrics.paneMinimum, 140);
    EXPECT_EQ(metrics.leftSidebarWidth, (ClosedRange{180, 420}));
    EXPECT_EQ(metrics.rightSidebarWidth, (ClosedRange{200, 480}));
    Materials materials = Materials::system();
    EXPECT_EQ(materials.toast, Materials::Material::hudWindow);
    // The palette's material is optional, and the dereference relies on the built-in set having
    // one.
    EXPECT_EQ(nsMaterial(*materials.palette), ui::Material::popover);
    EXPECT_EQ(SidebarMetrics::system().monoDetail, FontSpec(11, W::regular, FontSpec::Design::monospaced));
    EXPECT_EQ(SidebarMetrics::system().sectionSpacing, 20);
}

// Matching is by exact case, and a text that does not match gives no value instead of a default.
TEST(Appearance, EnumerationsReadOnlyTheirExactRawTexts) {
    EXPECT_EQ(fromString<Materials::Material>("hudWindow"), Materials::Material::hudWindow);
    EXPECT_EQ(fromString<Materials::Material>("HUDWindow"), std::nullopt);
    EXPECT_EQ(toString(Materials::Material::underWindowBackground), "underWindowBackground");
    EXPECT_EQ(fromString<Spacing::Density>("spacious"), Spacing::Density::spacious);
    EXPECT_EQ(fromString<Spacing::Density>("Regular"), std::nullopt);
    EXPECT_EQ(fromString<FontSpec::Weight>("semibold"), W::semibold);
    EXPECT_EQ(fromString<FontSpec::Design>("rounded"), FontSpec::Design::rounded);
}

// The theme constructor takes seven groups; palette, shell, thread and controls are not among them
// and must equal the built-in ones.
TEST(Appearance, ConstructorsStartTheLaterGroupsAsBuiltIn) {
    TypeScale type = TypeScale::system();
    // `type` is a copy, so enlarging its body font must reach `custom` and leave the built-in
    // scale as it was.
    type.body = FontSpec(20, W::bold);
    Spacing spacing{Spacing::Density::compact, 1, 2, 3, 4, 5, 6, 7};
    Appearance custom(AppearanceColors::system(), type, spacing, Radii{1, 1, 1, 1, 1}, ChromeMetrics::system(),
                      Materials{}, SidebarMetrics::system());
    Appearance system = Appearance::system();
    EXPECT_EQ(custom.palette, system.palette);
    EXPECT_EQ(custom.shell, ShellAppearance::system());
    EXPECT_EQ(custom.thread, ThreadAppearance());
    EXPECT_EQ(custom.controls, ControlAppearance());
    EXPECT_EQ(custom.type.body, FontSpec(20, W::bold));
    EXPECT_EQ(system, Appearance::system());

    // The plain numbers passed are 0.5 and 1 to 13, so an offset of 0 and a title size of 26
    // further down can only be defaults.
    ShellAppearance shell(1, 2, 3, 4, 5, 6, Color::white(0), Color::white(0), Color::white(0), Color::white(0), true, 7,
                          8, Color::white(0), Color::white(0), 0.5, Color::white(0), FontSpec(9, W::bold), 10, 11,
                          FontSpec(12, W::bold), 13);
    EXPECT_TRUE(shell.allowsBackdrop);
    EXPECT_EQ(shell.windowControlsOffset, 0);
    EXPECT_FALSE(shell.titleBarSymbol.has_value());
    EXPECT_EQ(shell.displayTitle, FontSpec(26, W::semibold));
    EXPECT_FALSE(shell.dither.has_value());
    EXPECT_EQ(shell.pageSidebar, PageSidebarMetrics::standard());
    EXPECT_EQ(shell.sidebarSection, SidebarSectionMetrics::standard());
}

TEST(Appearance, ShellThreadAndControlDefaults) {
    ShellAppearance shell = ShellAppearance::system();
    EXPECT_EQ(dark(shell.railSelectedFill), withAlpha(dark(sys(SystemColor::label)), 0.1));
    EXPECT_EQ(dark(shell.railHoverFill), withAlpha(dark(sys(SystemColor::label)), 0.06));
    EXPECT_EQ(shell.leftSidebarDefaultWidth, 240);
    EXPECT_EQ(shell.pageTitle, FontSpec(13, W::semibold));

    ThreadAppearance thread;
    EXPECT_EQ(thread, ThreadAppearance::system());
    EXPECT_EQ(Appearance::system().thread, thread);
    // An optional is true when it holds a value, even 0, so this asks whether any token is
    // present. One that is present fails the whole expression without being named.
    EXPECT_FALSE(thread.body || thread.bubbleFill || thread.bubbleGroupSpacing || thread.bubbleTailRadius ||
                 thread.toolFont || thread.toolOutputFont || thread.codeFill || thread.codeBorder || thread.codeFont ||
                 thread.inlineCodeFill || thread.tableBorder || thread.composerFill);
    EXPECT_FALSE(thread.toolRows || thread.shimmer || thread.streamIn || thread.composerLayeredShadow ||
                 thread.sendButtonRaised);
    EXPECT_EQ(thread.codeLineSpacing, 0);
    EXPECT_EQ(thread.composerRadius, 22);

    ControlAppearance controls;
    EXPECT_FALSE(controls.showsShortcutHints || controls.shimmer || controls.pressNudges);
    EXPECT_TRUE(controls.primaryShadow.isEmpty() && controls.modalShadow.isEmpty());
    EXPECT_EQ(light(controls.modalBackdrop), (ui::RGBA{0, 0, 0, 0.18}));
    EXPECT_EQ(controls.buttonFont, FontSpec(13, W::medium));
    EXPECT_EQ(controls.countFont, FontSpec(9, W::bold));
    EXPECT_EQ(controls.row, RowSelectionStyle::system());

    // The dense and standard section headers differ in upper-casing the title, while both of them
    // separate their sections.
    EXPECT_TRUE(SidebarSectionMetrics::dense().uppercaseTitle);
    EXPECT_FALSE(SidebarSectionMetrics::standard().uppercaseTitle);
    EXPECT_TRUE(SidebarSectionMetrics::dense().separates && SidebarSectionMetrics::standard().separates);
    EXPECT_EQ(PageSidebarMetrics::dense().sectionFont.weight, W::medium);
    EXPECT_EQ(PageSidebarMetrics::standard().sectionFont.weight, W::regular);
    // `leading` has to stay the sum of the row's inset and padding in both variants, so changing
    // either of those means changing `leading` too.
    for (const auto& metrics : {PageSidebarMetrics::standard(), PageSidebarMetrics::dense()})
        EXPECT_EQ(metrics.leading, metrics.rowInset + metrics.rowPadding);
}

TEST(Appearance, LayeredShadowsAndRowSelectedText) {
    // A ring is a shadow layer with its width in the last field and zeros in the three numbers
    // before it.
    ShadowLayer ring = ShadowLayer::ring(Color::black(), 1);
    EXPECT_EQ(ring, (ShadowLayer{Color::black(), 0, 0, 0, 1}));
    // A single list serves both appearances. With two lists the first is light and the second
    // dark, so `darkOnly` has no layers in light and one in dark.
    LayeredShadow both({ring});
    EXPECT_EQ(both.light, both.dark);
    LayeredShadow darkOnly({}, {ring});
    EXPECT_TRUE(darkOnly.layers(false).empty());
    EXPECT_EQ(darkOnly.layers(true).size(), 1u);
    // One list with a layer is enough to make the shadow not empty; it need not be the light one.
    EXPECT_FALSE(darkOnly.isEmpty());
    EXPECT_TRUE(LayeredShadow::none().isEmpty());

    // The row's own text colour is used only when the row is selected and the theme sets one; in
    // the other cases the caller's fallback comes back unchanged.
    Appearance theme = Appearance::system();
    Color fallback = Color::white(0.5);
    EXPECT_EQ(theme.selectedRowText(true, fallback), fallback);
    theme.controls.row.selectedText = Color::white(1);
    EXPECT_EQ(theme.selectedRowText(true, fallback), Color::white(1));
    EXPECT_EQ(theme.selectedRowText(false, fallback), fallback);
}

}  // namespace
}  // namespace vexo
