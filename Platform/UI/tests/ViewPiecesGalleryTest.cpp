// Writes a page of the view pieces settings panes, timers, welcome pages and viewers are built from
// (sliders, forms, rings, alerts with fields, digits of one width, a card fixed to the light scheme,
// a scroll view without bars, the symbols those pages name), one for the light and one for the dark
// scheme, each sized to a 1440 by 900 window; kept with the test artefacts, with their screenshots,
// for a person to look at and for the browser's layout check (front/ViewPiecesLayout.mjs).

#include "UI/Driver.h"
#include "UI/Form.h"
#include "UI/Html.h"
#include "UI/Scrolling.h"
#include "UI/Services/Dialogs.h"
#include "UI/Services/PresentedDialog.h"
#include "UI/Slider.h"
#include "UI/Views.h"

#include "TestSupport/HeadlessChromium.h"
#include "TestSupport/TestArtefacts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace vexo;
using namespace vexo::ui;

namespace {

// The names gallery() sets out in rows, 37 of them. Each name is also its symbol's view id, so a
// name listed twice would give two views the same id. The test looks for the last one,
// "wand.and.stars", in the written page.
const std::vector<std::string> pieceSymbols{
    "app", "arrow.down.circle", "arrow.uturn.forward.circle", "book.closed", "books.vertical", "chart.bar.xaxis",
    "checkmark.seal", "circle.dashed", "circle.dotted", "cpu", "cursorarrow.click", "cursorarrow.click.badge.clock",
    "display", "doc.append", "doc.text.magnifyingglass", "dot.radiowaves.left.and.right",
    "gauge.with.dots.needle.67percent", "hand.wave", "internaldrive", "macwindow", "macwindow.badge.plus",
    "macwindow.on.rectangle", "memorychip", "note.text", "note.text.badge.plus", "pencil.line", "person.2.wave.2",
    "person.badge.plus", "rectangle.dashed.badge.record", "rectangle.on.rectangle", "slash.circle", "square.on.square",
    "square.stack", "text.book.closed", "text.magnifyingglass", "timer", "wand.and.stars"};

// The modifiers work from the inside out: padding comes before the frame, so the 440 includes it
// and the content has 440 - 2 * 14 = 412 to itself. The background comes last and so fills the
// whole framed box, not just the text.
View card(std::string title, View content) {
    return VStack({.alignment = HAlign::leading, .spacing = 8},
                  {Text(std::move(title)).font(Font::system(11, FontWeight::semibold)).foreground(Color::system(SystemColor::secondaryLabel)),
                   std::move(content)})
        .padding(14)
        .frame({.width = 440, .alignment = Alignment::topLeading()})
        .background(RoundedRectangle(10).fill(Color::system(SystemColor::controlBackground)));
}

View ring(double fraction, double side, double lineWidth) {
    return ZStack({Circle().stroke(Color::system(SystemColor::label).opacity(0.15), lineWidth),
                   Circle().trim(0, fraction).stroke(Color::system(SystemColor::controlAccent), lineWidth, LineCap::round)
                       .rotationEffect(-90)})
        .frame({.width = side, .height = side});
}

// Builds the symbol rows first, then two columns of cards. The sliders get the bindings
// themselves, while the number beside a slider is text made from the value at the time of the
// call, so it changes only when the gallery is built again.
View gallery(const Binding<double>& reach, const Binding<double>& spacing) {
    std::vector<View> symbolRows, row;
    for (const std::string& name : pieceSymbols) {
        row.push_back(Symbol(name).font(Font::system(18)).frame({.width = 26, .height = 26}).help(name).id(name));
        // A row of 13 takes 13 * 26 + 12 * 6 = 410, just inside the card's 412; a fourteenth
        // symbol would not fit. The exchange hands the full row over and leaves an empty one for
        // the next names.
        if (row.size() == 13) symbolRows.push_back(HStack({.spacing = 6}, std::exchange(row, {})));
    }
    // The 37 names make two rows of 13 and a rest of 11. Without this line that rest would be
    // missing from the page, and with it the symbol the test looks for.
    if (!row.empty()) symbolRows.push_back(HStack({.spacing = 6}, std::move(row)));
    char reachText[16];
    // Two decimals keep the text the same length over the slider's range of 0.3 to 2.0: 1.2
    // becomes "1.20".
    std::snprintf(reachText, sizeof reachText, "%.2f", reach.get());
    // Two columns of 440, 16 between them and 24 of padding on both sides make 944, well within
    // the 1440 of the screenshot.
    return HStack(
        {.alignment = VAlign::top, .spacing = 16},
        {VStack({.alignment = HAlign::leading, .spacing = 16},
                {card("Form with sliders",
                      Form({LabeledContent("Reach", HStack({View(Slider(reach, {0.3, 2.0})),
                                                           Text(reachText).monospacedDigit()
                                                               .foreground(Color::system(SystemColor::secondaryLabel))
                                                               .frame({.width = 52, .alignment = Alignment::trailing()})})),
                            LabeledContent("Spacing", HStack({View(Slider(spacing, {2, 12}, 1.0)),
                                                             Text(std::to_string(int(spacing.get())) + " pt").monospacedDigit()
                                                                 .frame({.width = 52, .alignment = Alignment::trailing()})})),
                            LabeledContent("Softness", View(Slider(reach, {0.5, 5.0}))).disabled(true)},
                           90)
                          .padding(-20)),
                 card("Rings and digits",
                      HStack({.spacing = 24},
                             {ring(0.65, 64, 6), ring(0.2, 22, 2.5),
                              VStack({.alignment = HAlign::leading},
                                     {Text("11:11").font(Font::system(28, FontWeight::light)).monospacedDigit(),
                                      Text("00:48").font(Font::system(28, FontWeight::light)).monospacedDigit()})})),
                 card("A card in the light scheme",
                      VStack({.alignment = HAlign::leading, .spacing = 4},
                             {Text("Notes for this thread"), Text("stays light in a dark window").foreground(Color::system(SystemColor::secondaryLabel))})
                          .padding(10)
                          .frame({.maxWidth = 400, .alignment = Alignment::leading()})
                          .background(RoundedRectangle(8).fill(Color::system(SystemColor::textBackground)))
                          .colorScheme(ColorScheme::light))}),
         VStack({.alignment = HAlign::leading, .spacing = 16},
                {card("Alert with fields", View(PresentedDialog{})),
                 card("Scroll view without indicators",
                      ScrollView(ScrollAxes::horizontal,
                                 HStack({.alignment = VAlign::top, .spacing = 16},
                                        forEach(std::vector<std::string>{"build", "test", "lint", "package", "deploy", "notify"},
                                                [](const std::string& job) {
                                                    return Text(job).padding(8).background(RoundedRectangle(6).fill(
                                                        Color::system(SystemColor::separator)));
                                                })))
                          .scrollIndicators(ScrollIndicatorVisibility::hidden)
                          .frame({.height = 40})),
                 card("Symbols", VStack({.alignment = HAlign::leading, .spacing = 6}, std::move(symbolRows)))})})
        .padding(24);
}

// The scheme goes into one set of environment values, used both to render the views and to resolve
// the window colour, so the page behind the cards matches them.
std::string page(ColorScheme scheme, const Binding<double>& reach, const Binding<double>& spacing) {
    EnvironmentValues values;
    values.colorScheme = scheme;
    auto tree = render([&] { return gallery(reach, spacing); }, values);
    // The body element lies outside the rendered views, so its colour has to be resolved to
    // numbers by hand.
    const RGBA window = Color::system(SystemColor::windowBackground).resolve(values.colorTraits());
    char style[96];
    // Channels from 0 to 1 are scaled and cut to whole numbers, so 0.5 gives 127. With three
    // digits in all three channels the text is 57 characters long, which fits the buffer. The zero
    // margin removes the browser's own, which would add to the page's size.
    std::snprintf(style, sizeof style, "<style>body{margin:0;background:rgb(%d,%d,%d)}</style>", int(window.red * 255),
                  int(window.green * 255), int(window.blue * 255));
    return htmlPage("VEXO view pieces", std::string(style) + tree.html());
}

}  // namespace

// Raises one alert, then writes and checks a page for both schemes while it is still up. The
// checks are EXPECTs, so a failed one still lets the other page be written and the alert be
// withdrawn at the end.
TEST(ViewPiecesGallery, WritesThePiecesInBothSchemesAndPicturesThem) {
    // The bindings' closures share ownership of these values, so a binding can be copied into
    // views without outliving what it reads.
    auto reachValue = std::make_shared<rt::Observable<double>>(1.2);
    auto spacingValue = std::make_shared<rt::Observable<double>>(5);
    Binding<double> reach([reachValue] { return reachValue->get(); }, [reachValue](double v) { reachValue->set(v); });
    Binding<double> spacing([spacingValue] { return spacingValue->get(); }, [spacingValue](double v) { spacingValue->set(v); });
    Dialogs::shared().alert(Alert{.message = "Start Timer",
                                  .informative = "Minutes, and a label if you like.",
                                  .buttons = {"Start", "Cancel"},
                                  .textFields = {{"Minutes", ""}, {"Label (optional)", ""}}},
                            [](AlertAnswer) {});
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const std::string name = scheme == ColorScheme::light ? "view-pieces-light.html" : "view-pieces-dark.html";
        // Names the page in the message of a check that fails inside the loop.
        SCOPED_TRACE(name);
        const std::string written = page(scheme, reach, spacing);
        EXPECT_NE(written.find("role=\"slider\""), std::string::npos);
        EXPECT_NE(written.find("placeholder=\"Label (optional)\""), std::string::npos);
        EXPECT_NE(written.find("data-symbol=\"wand.and.stars\""), std::string::npos);
        const std::filesystem::path file = vexo::testing::writeArtefact(name, written);
        // Without Chromium the pages are still written and their text checked; just the pictures
        // are left out.
        if (vexo::testing::hasChromium()) {
            EXPECT_TRUE(vexo::testing::screenshotPage(file, 1440, 900));
        }
    }
    // Dialogs::shared() outlives this test, so an alert left up would still be there for tests run
    // later in the same process.
    Dialogs::shared().withdrawAllForTesting();
}
