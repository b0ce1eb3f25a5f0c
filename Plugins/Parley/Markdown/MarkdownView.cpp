// Drawing a reply's blocks and code boxes.

#include "Markdown/MarkdownView.h"

#include "Look/ThreadLook.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"
#include "Kit/Pasteboard.h"

#include "UI/ButtonStyle.h"
#include "UI/Menus.h"
#include "UI/Scrolling.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <chrono>
#include <limits>

namespace vexo::parley {

using namespace ui;
using markdown::MarkdownBlock;

namespace {

// Draws a reply's markdown as a column of blocks. `MarkdownView` obtains the parsed blocks when it
// is built, and its `body` wraps each one in a `MarkdownBlockView`, whose visitor picks the
// drawing by kind. Prose, lists, quotes and tables go through the small helpers here, which style
// inline marks with `ThreadLook`. Code goes to `CodeBox`, which shows its text as it stands and
// holds the only state declared by these views' own drawing, the brief "Copied" mark.
constexpr double markdownInfinity = std::numeric_limits<double>::infinity();

// Flexible in width but fixed in height: the text wraps to the width it is offered and then takes
// all the height it needs, so a tight layout does not cut it off.
View wrapping(View text) { return std::move(text).fixedSize(false, true); }

View bodyText(const Appearance& a, const std::string& text, const Color& color) {
    return wrapping(StyledText(ThreadLook::inlineText(a, text), a.thread.bodyLineSpacing)
                        .font(ThreadLook::threadBody(a))
                        .foreground(color));
}

// Markers come from the position in the list, so the third item is "3." whatever number was
// written in the source. Right alignment in at least 14 points lines up short markers; a wider one
// takes more room in its own row only.
View listView(const Appearance& a, const std::vector<std::string>& items, bool numbered) {
    std::vector<View> rows;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string marker = numbered ? std::to_string(i + 1) + "." : "\u2022";
        rows.push_back(HStack({.alignment = VAlign::firstTextBaseline, .spacing = 8},
                              {
                                  Text(marker)
                                      .font(ThreadLook::threadBody(a))
                                      .foreground(a.colors.secondaryText)
                                      .frame({.minWidth = 14, .alignment = Alignment::trailing()}),
                                  bodyText(a, items[i], a.colors.text),
                              }));
    }
    return VStack({.alignment = HAlign::leading, .spacing = 5}, std::move(rows));
}

View quoteView(const Appearance& a, const std::string& text) {
    // The bar has a width but no height, so it stretches to the height of the quoted text beside
    // it.
    return HStack({.alignment = VAlign::center, .spacing = 10},
                  {
                      RoundedRectangle(1).fill(a.colors.secondaryText.withAlpha(0.5)).frame({.width = 3}),
                      wrapping(StyledText(ThreadLook::inlineText(a, text))
                                   .font(ThreadLook::threadBody(a))
                                   .foreground(a.colors.secondaryText)),
                  });
}

// Rows of equal-width columns, so cells line up without a measuring pass; cells wrap.
View tableView(const Appearance& a, const std::vector<std::vector<std::string>>& rows) {
    // The longest row sets the column count. Rows of 3, 2 and 3 cells all get three columns, the
    // short one ending in an empty cell.
    std::size_t columns = 0;
    for (const auto& row : rows) columns = std::max(columns, row.size());
    std::vector<View> lines;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<View> cells;
        for (std::size_t c = 0; c < columns; ++c) {
            View cell = c < rows[r].size()
                            ? wrapping(StyledText(ThreadLook::inlineText(a, rows[r][c]))
                                           .font(Font::system(a.type.body.size, r == 0 ? FontWeight::semibold : FontWeight::regular))
                                           .foreground(a.colors.text))
                            : View();
            // The unbounded width makes the cells of a row share it equally: 328 points with three
            // columns and two gaps of 14 leave 100 for each. The empty cells need it as well, or a
            // short row would spread its text over fewer columns.
            cells.push_back(std::move(cell).frame({.maxWidth = markdownInfinity, .alignment = Alignment::topLeading()}));
        }
        lines.push_back(HStack({.alignment = VAlign::top, .spacing = 14}, std::move(cells)));
        // The first row is treated as the header, with semibold text and a rule below it, even
        // when it is the only row.
        if (r == 0)
            lines.push_back(a.thread.tableBorder ? View(Rectangle().fill(*a.thread.tableBorder).frame({.height = 1}))
                                                 : Divider());
    }
    View grid = VStack({.alignment = HAlign::leading, .spacing = 6}, std::move(lines))
                    .padding(10)
                    .frame({.maxWidth = markdownInfinity, .alignment = Alignment::leading()});
    // The border token chooses between two looks: an outline with no fill, or a faint filled panel
    // with no outline.
    if (a.thread.tableBorder) return std::move(grid).background(RoundedRectangle(6).strokeBorder(*a.thread.tableBorder, 1));
    return std::move(grid).background(RoundedRectangle(8).fill(a.colors.surface.withAlpha(0.6)));
}

}  // namespace

View MarkdownBlockView::body() const {
    const Appearance& a = env()[vexoAppearance];
    // The explicit return type lets branches that build different views share one visitor. The
    // last branch takes every kind not named before it, so a kind added to the parser would still
    // compile and show as a divider.
    return std::visit(
        [&](const auto& kind) -> View {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, MarkdownBlock::Paragraph>) {
                return bodyText(a, kind.text, a.colors.text);
            } else if constexpr (std::is_same_v<K, MarkdownBlock::Heading>) {
                // Steps up from the body size: with 13, level 1 is 19, level 2 is 17 and all
                // deeper levels are 15.
                const double size = a.type.body.size + (kind.level == 1 ? 6 : kind.level == 2 ? 4 : 2);
                return wrapping(StyledText(ThreadLook::inlineText(a, kind.text))
                                    .font(Font::system(size, FontWeight::semibold))
                                    .foreground(a.colors.text))
                    .padding(Edges::top, 4);
            } else if constexpr (std::is_same_v<K, MarkdownBlock::Bullet>) {
                return listView(a, kind.items, false);
            } else if constexpr (std::is_same_v<K, MarkdownBlock::Numbered>) {
                return listView(a, kind.items, true);
            } else if constexpr (std::is_same_v<K, MarkdownBlock::Quote>) {
                return quoteView(a, kind.text);
            } else if constexpr (std::is_same_v<K, MarkdownBlock::Code>) {
                return CodeBox{kind.language, kind.code};
            } else if constexpr (std::is_same_v<K, MarkdownBlock::Table>) {
                return tableView(a, kind.rows);
            } else {
                return Divider();
            }
        },
        block.kind);
}

// The blocks are fetched here and not in `body`, so drawing the same view again does not ask for
// them again.
MarkdownView::MarkdownView(const std::string& text, bool streaming)
    : blocks(MarkdownBlock::cached(text)), streaming(streaming) {}

View MarkdownView::body() const {
    // With the theme's entrance on, every block carries it, active while the reply streams, so the
    // blocks a growing reply adds fade in and the finished reply draws still.
    const bool entrance = env()[vexoAppearance].thread.streamIn;
    std::vector<View> column;
    column.reserve(blocks->size());
    for (std::size_t i = 0; i < blocks->size(); ++i) {
        // The equality wrapper lets a block that has not changed skip its redraw while the reply
        // grows. This relies on the block's comparison covering whatever its drawing depends on.
        View block = Equatable(MarkdownBlockView{(*blocks)[i]});
        // The entrance goes outside the equality wrapper, so a change of `streaming` reaches it
        // even when the block itself is equal.
        if (entrance) block = StreamIn{std::move(block), streaming};
        // The position is the block's identity. Block 3 stays block 3 as text arrives and keeps
        // its entrance and "Copied" state, while a new index comes in as a new view.
        column.push_back(std::move(block).id(static_cast<std::int64_t>(i)));
    }
    // Every text of the reply can be selected, the code boxes' too.
    return VStack({.alignment = HAlign::leading, .spacing = 10}, std::move(column)).textSelection(true);
}

View CodeBox::body() const {
    const Appearance& a = env()[vexoAppearance];
    // Whether the theme sets a code fill decides the layout: one continuous panel, or a header
    // strip separated from the code by a rule.
    const bool filled = a.thread.codeFill.has_value();
    const double pad = a.thread.codePadding;
    const bool isCopied = copied.get();

    std::vector<View> copyLabel{Symbol(isCopied ? "checkmark" : "doc.on.doc").font(Font::system(10.5))};
    if (isCopied) copyLabel.push_back(Text("Copied").font(Font::system(10.5)));
    // The click and the delayed reset both run after this draw, so they hold the state handle and
    // a copy of the code, not the view.
    State<bool> copiedState = copied;
    const std::string text = code;
    View copyButton = Button(
                          [copiedState, text] {
                              copyText(text);
                              copiedState.set(true);
                              // Each copy schedules its own reset; an earlier one is not cancelled.
                              MainThread::loop().after(
                                  std::chrono::duration_cast<rt::Clock::Duration>(std::chrono::duration<double>(copiedSeconds)),
                                  [copiedState] { copiedState.set(false); });
                          },
                          HStack({.alignment = VAlign::center, .spacing = 3}, std::move(copyLabel)))
                          .buttonStyle(ButtonStyle::plain())
                          .foreground(a.colors.secondaryText)
                          .help(isCopied ? "Copied" : "Copy")
                          .accessibilityLabel(isCopied ? "Copied" : "Copy code");

    // With a fill, the header has no bottom padding and the code below starts at half the usual
    // padding, so the two read as one panel: a padding of 12 gives 10 above the header and 6 above
    // the code. Without a fill, the header has 5 above and below and the code keeps its full 12.
    View header = HStack({.alignment = VAlign::center},
                         {
                             language ? View(Text(*language)
                                                 .font(filled ? Font::system(12) : Font::system(10.5, FontWeight::medium))
                                                 .foreground(a.colors.secondaryText))
                                      : View(),
                             Spacer(),
                             std::move(copyButton),
                         })
                      .padding(EdgeInsets{.top = filled ? pad - 2 : 5, .leading = pad, .bottom = filled ? 0.0 : 5.0, .trailing = pad});

    // A single plain run, so markdown marks inside the code stay literal. Fixed size in both
    // directions keeps long lines from wrapping, which is what gives the horizontal scroll view
    // something to scroll.
    View codeText = StyledText({TextRun{.text = code}}, a.thread.codeLineSpacing)
                        .font(ThreadLook::codeFont(a))
                        .foreground(a.colors.text)
                        .textSelection(true)
                        .fixedSize()
                        .padding(EdgeInsets{.top = pad + (filled ? -pad / 2 : 0), .leading = pad, .bottom = pad, .trailing = pad});
    std::vector<View> parts{std::move(header)};
    if (!filled) parts.push_back(Divider().opacity(0.5));
    parts.push_back(ScrollView(ScrollAxes::horizontal, std::move(codeText)));
    // Fill and border use the same radius so that their corners coincide, and the border is drawn
    // last, over the content's edge.
    return VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(parts))
        .background(RoundedRectangle(a.thread.codeRadius).fill(ThreadLook::codeFill(a)))
        .overlay(RoundedRectangle(a.thread.codeRadius).strokeBorder(ThreadLook::codeBorder(a), 1));
}

}  // namespace vexo::parley
