// The card's typed bodies: options, a command, a plan, screenshot tiles, recordings, findings and
// notes; the monospaced block, the small markdown formatter and the screenshot tile.

#include "Deck/CardView.h"
#include "Deck/Pictures.h"

#include "Presentation.h"
#include "Store/CardStore.h"

#include "Markdown/InlineText.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Grid.h"
#include "UI/Image.h"
#include "UI/Scrolling.h"
#include "UI/Shape.h"
#include "UI/StandardButtonStyles.h"
#include "UI/ViewNode.h"
#include "UI/Views.h"

#include <cctype>
#include <limits>

namespace vexo::critique {

using namespace ui;

namespace {

// Says whether the options still have to be drawn after the typed body. Choice, compare,
// permission, plan and findings place their options themselves, so returning true for one of them
// would show the options twice.
bool showsOptionsBelow(const Card& card) {
    if (card.kind != Card::Kind::ask || card.body.options.empty()) return false;
    switch (card.shape) {
        case Card::Shape::states:
        case Card::Shape::beforeafter:
        case Card::Shape::recording:
        case Card::Shape::note: return true;
        // A newly added shape lands here silently: unless its own body draws the options, it must
        // be listed above or an ask of that shape shows none.
        default: return false;
    }
}

std::string upper(std::string text) {
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which bytes above 127 can be where char is signed. It works byte by byte, so in the default
    // C locale only ASCII letters change.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Rewrites heading lines as bold text, since the reader that follows handles inline marks: "##
// Plan" becomes "**Plan**". Other lines are copied unchanged.
std::string CardView::headingPrepass(std::string_view text) {
    std::string out;
    // A heading with one hash grows by two characters (two dropped, four added), so the spare 8
    // covers four of them; beyond that the string simply grows.
    out.reserve(text.size() + 8);
    std::size_t start = 0;
    // Runs at least once, so empty text passes through as one empty line, and a trailing line feed
    // is followed by a last empty line.
    while (true) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::size_t hashes = 0;
        while (hashes < line.size() && line[hashes] == '#') ++hashes;
        // One to six hashes followed by a space count as a heading, so "#123" and a run of seven
        // hashes stay as they are. The size test guards the index when a line consists of hashes
        // alone.
        if (hashes >= 1 && hashes <= 6 && hashes < line.size() && line[hashes] == ' ') {
            out += "**";
            // Skips the hashes and the one space after them: for "## Plan" the copy starts at
            // index 3.
            out += line.substr(hashes + 1);
            out += "**";
        } else {
            out += line;
        }
        // Leaves before the line feed is added, so the output has exactly as many line feeds as
        // the input.
        if (end == std::string_view::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

// Turns the inline reader's runs into styled text runs one for one, in order. No run gets a
// background here.
std::vector<TextRun> CardView::markdown(std::string_view text) {
    std::vector<TextRun> runs;
    for (const markdown::InlineRun& run : markdown::readInline(headingPrepass(text)))
        runs.push_back(TextRun{.text = run.text,
                               .emphasis = run.emphasis,
                               .strong = run.strong,
                               .code = run.code,
                               .background = std::nullopt,
                               .link = run.link});
    return runs;
}

// Scrolls sideways instead of wrapping: with no line limit and a fixed size the text keeps its
// full width, so commands and terminal output hold their line breaks and alignment.
View CardView::mono(const std::string& text) const {
    const Appearance& a = env()[vexoAppearance];
    return ScrollView(ScrollAxes::horizontal,
                      StyledText({TextRun{.text = text}})
                          .font(Font::system(11.5, FontWeight::regular, Font::Design::monospaced))
                          .foreground(a.colors.text)
                          .lineLimit(std::nullopt)
                          .textSelection(true)
                          .fixedSize()
                          .padding(EdgeInsets{8, 10, 8, 10}))
        .frame({.maxWidth = unbounded, .alignment = Alignment::leading()})
        .background(RoundedRectangle(7).fill(a.colors.text.opacity(0.05)));
}

// Draws one of three states from a single load result: the picture, a plain block while it is
// still being read, or a block marked Missing. The reading state must be told apart, or a slow
// file would be announced as missing.
View CardView::shot(const Shot& shot) const {
    const Appearance& a = env()[vexoAppearance];
    // The button's action runs after this call has returned, so it takes its own reference to the
    // store and a copy of the path.
    const std::shared_ptr<CardStore> target = store;
    View picture;
    const Pictures::Loaded loaded = Pictures::load(shot.path, Pictures::tile);
    if (loaded.picture)
        picture = Image(loaded.picture, ContentMode::fit).frame({.maxWidth = unbounded});
    else if (loaded.reading)
        picture = Rectangle().fill(a.colors.separator).frame({.maxWidth = unbounded, .minHeight = 112});
    else
        picture = ZStack({Rectangle().fill(a.colors.separator),
                          Text("Missing").font(Font::system(11)).foreground(a.colors.tertiaryText)})
                      .frame({.maxWidth = unbounded, .minHeight = 112});
    return Button([target, path = shot.path] { target->openFile(path); },
                  VStack({.alignment = HAlign::leading, .spacing = 4},
                         {
                             std::move(picture)
                                 .clipShape(RoundedRectangle(6))
                                 .overlay(RoundedRectangle(6).strokeBorder(a.colors.separator, 1)),
                             Text(shot.label)
                                 .font(Font::system(11, FontWeight::regular, Font::Design::monospaced))
                                 .foreground(a.colors.secondaryText)
                                 .lineLimit(1),
                         }))
        .buttonStyle(ButtonStyle::plain())
        .help("Open " + shot.label);
}

// Picks the layout by shape. Cases that draw their own options call options here, with true only
// for compare; showsOptionsBelow must stay in step with them.
View CardView::typedBody() const {
    const Appearance& a = env()[vexoAppearance];
    // A copy for the closures that run later, such as the plan's toggle and the grid's cell
    // builder. They must not capture this or body, which refers to this view's own card.
    const CardView self = *this;
    const Body& body = card.body;
    switch (card.shape) {
        case Card::Shape::choice: return options(false);
        case Card::Shape::compare: return options(true);
        case Card::Shape::permission:
            // Without a command an empty view takes its place, and the options are still shown.
            return VStack({.alignment = HAlign::leading, .spacing = 8},
                          {body.command ? mono(*body.command) : View(), options(false)});
        case Card::Shape::plan: {
            std::vector<View> parts;
            if (body.plan) {
                // Read once while building: it sets the line limit, the button's wording and the
                // value the click writes, so all three agree. When open the plan has no limit,
                // otherwise planFoldLines.
                const bool open = planOpen.get();
                parts.push_back(StyledText(markdown(*body.plan))
                                    .font(Font::system(12.5))
                                    .foreground(a.colors.text)
                                    .lineLimit(open ? std::nullopt : std::optional<int>(planFoldLines))
                                    .textSelection(true)
                                    .fixedSize(false, true));
                parts.push_back(Button([self, open] { self.planOpen.set(!open); },
                                       Text(open ? "Show less" : "Show the whole plan"))
                                    .buttonStyle(linkButtonStyle())
                                    .font(Font::system(12)));
            }
            parts.push_back(options(false));
            return VStack({.alignment = HAlign::leading, .spacing = 6}, std::move(parts));
        }
        case Card::Shape::states: {
            // Copied because the grid asks for cells by index later; the copy also keeps the count
            // and the indexes consistent.
            const std::vector<Shot> shots = body.shots;
            return LazyVGrid({.columns = {.minimum = 150, .maximum = unbounded, .spacing = 8},
                              .alignment = HAlign::leading,
                              .spacing = 8},
                             shots.size(), [self, shots](std::size_t index) {
                                 // The identity comes from the shot and not from its index, so a
                                 // tile keeps it when the list is reordered.
                                 return self.shot(shots[index]).id(shots[index].id());
                             });
        }
        case Card::Shape::beforeafter:
            // The explicit this-> is needed because the lambda's parameter shot hides the method
            // of the same name.
            return HStack({.alignment = VAlign::top, .spacing = 8},
                          forEach(body.shots, [&](const Shot& shot) { return this->shot(shot).id(shot.id()); }));
        case Card::Shape::recording: {
            const std::shared_ptr<CardStore> target = store;
            // Plays what is listed in the body's shots, one button per entry; the recording held
            // in the card's evidence is not used here.
            return VStack({.alignment = HAlign::leading, .spacing = 6},
                          forEach(body.shots, [&](const Shot& shot) {
                              return Button([target, path = shot.path] { target->openFile(path); },
                                            HStack({.alignment = VAlign::center, .spacing = 4},
                                                   {Symbol("play.fill"), Text("Play " + shot.label)}))
                                  .buttonStyle(borderedButtonStyle())
                                  .id(shot.id());
                          }));
        }
        case Card::Shape::findings: {
            // Each row puts the label in a column 64 wide, so the texts start at the same edge,
            // and the label can wrap within it.
            std::vector<View> rows = forEach(body.findings, [&](const Finding& finding) {
                return HStack({.alignment = VAlign::firstTextBaseline, .spacing = 10},
                              {
                                  Text(upper(finding.label))
                                      .font(Font::system(10, FontWeight::medium, Font::Design::monospaced))
                                      .foreground(a.colors.tertiaryText)
                                      .fixedSize(false, true)
                                      .frame({.width = 64, .alignment = Alignment::topLeading()}),
                                  StyledText(markdown(finding.text))
                                      .font(Font::system(12.5))
                                      .foreground(a.colors.text)
                                      .textSelection(true)
                                      .fixedSize(false, true),
                              })
                    .id(finding.id());
            });
            // The options join the rows only when there are some, with 4 extra above to set them
            // apart from the last finding.
            if (!body.options.empty()) rows.push_back(options(false).padding(EdgeInsets{4, 0, 0, 0}));
            return VStack({.alignment = HAlign::leading, .spacing = 6}, std::move(rows));
        }
        // The text and the link are independent, so a note may show both, one or neither.
        case Card::Shape::note: {
            std::vector<View> parts;
            if (body.text)
                parts.push_back(body.textIsTerminal ? mono(*body.text)
                                                    : StyledText(markdown(*body.text))
                                                          .font(Font::system(12.5))
                                                          .foreground(a.colors.text)
                                                          .textSelection(true)
                                                          .fixedSize(false, true));
            // The presence test comes first so that an empty optional is not dereferenced. An
            // address that webURL does not accept gets no button.
            if (body.url && TryTarget::webURL(*body.url)) {
                const std::shared_ptr<CardStore> target = store;
                parts.push_back(Button([target, url = *body.url] { target->openURL(url); },
                                       HStack({.alignment = VAlign::center, .spacing = 4},
                                              {Symbol("arrow.up.right.square"), Text(*body.url)}))
                                    .buttonStyle(linkButtonStyle()));
            }
            return VStack({.alignment = HAlign::leading, .spacing = 8}, std::move(parts));
        }
    }
    // Each declared shape returns from its own case, so this is reached only by a value outside
    // the enum. With no default in the switch, compilers can warn when a new shape has no case.
    return View();
}

View CardView::bodyView() const {
    // Stacks the typed body above the options that it did not draw itself, with an empty view when
    // nothing is left to add.
    return VStack({.alignment = HAlign::leading, .spacing = 10},
                  {typedBody(), showsOptionsBelow(card) ? options(false) : View()});
}

}  // namespace vexo::critique
