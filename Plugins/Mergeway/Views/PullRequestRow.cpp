// A pull-request row and its relative time.

#include "Views/PullRequestRow.h"

#include "Model/PullRequestStore.h"
#include "Views/RowPieces.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"
#include "Kit/Opening.h"

#include "Base/BidiControls.h"
#include "Base/DateText.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <chrono>

namespace vexo::mergeway {

using namespace ui;

// Builds the view of one pull request from the row's own fields and two lookups in the store.
// body() lays out the picture, title and detail line as the face of a button that opens the page,
// then puts the thread chip or lane caption and the arrow beside that button, so the chip keeps an
// action of its own. ago() writes the age, measured against the main loop's wall clock. The hover
// state is set by the outermost stack and read by the arrow and the background when the row is
// drawn.
std::string PullRequestRow::ago(base::Date date, base::Date now) {
    // Compared as fractional seconds: 59.9 still reads "just now" and 60 goes on to the relative
    // date. A date ahead gives a negative difference, which also falls under 60.
    if (std::chrono::duration<double>(now - date).count() < 60) return "just now";
    return base::abbreviatedRelativeDate(date, now);
}

View PullRequestRow::body() const {
    const Appearance& a = env()[vexoAppearance];
    // The lane is only shown when no thread was found, so a row has at most one chip.
    const std::optional<ThreadSummary> thread = store->thread(pr, project);
    const std::optional<std::string> lane = store->lane(pr, project);
    const std::string number = std::to_string(pr.number);

    std::vector<View> titleLine{Text(vexo::base::withoutBidiControls(pr.title)).font(Font::system(13.5)).foreground(a.colors.text).lineLimit(1)};
    if (pr.draft) titleLine.push_back(Badge("Draft"));
    std::vector<View> detailLine{Text("#" + number + " \u00B7 " + pr.author + " \u00B7 " +
                                      ago(pr.updated, MainThread::loop().clock().wallNow()))
                                     .foreground(a.colors.tertiaryText)};
    if (pr.checks) detailLine.push_back(ChecksLabel(*pr.checks));
    if (pr.review) detailLine.push_back(ReviewLabel(*pr.review));

    View face = HStack({.alignment = VAlign::center, .spacing = 12},
                       {View(Avatar{pr.avatar, pr.author}),
                        VStack({.alignment = HAlign::leading, .spacing = 3},
                               {HStack({.alignment = VAlign::center, .spacing = 6}, std::move(titleLine)),
                                // In a narrow card (both sidebars open) the labels go on to a
                                // second line rather than run under the chip beside the row.
                                HStack({.alignment = VAlign::center, .spacing = 6, .wraps = true}, std::move(detailLine))
                                    .font(Font::system(11.5))
                                    .lineLimit(1)}),
                        Spacer(8)})
                    .contentShape(Rectangle());
    // Holds its own copy of the address, so the action does not depend on this row value staying
    // alive. Without an address the button is still drawn, but a click does nothing.
    std::function<void()> openPage = [url = pr.url] {
        if (url) openWithDefaultApplication(*url);
    };

    std::vector<View> parts{Button(openPage, std::move(face)).buttonStyle(ButtonStyle::plain()).help("Open #" + number + " on GitHub")};
    if (thread) {
        // The action shares ownership of the store and keeps a copy of the thread, so both are
        // still there when the click comes after body() has returned.
        parts.push_back(View(WorkChip{.symbol = "bubble.left",
                                      .title = thread->title,
                                      .help = "Open the thread working on " + pr.branch,
                                      .action = [store = store, thread = *thread] { store->open(thread); }}));
    } else if (lane) {
        // No action is given, which makes this chip a plain caption.
        parts.push_back(View(WorkChip{.symbol = "arrow.triangle.branch",
                                      .title = *lane,
                                      .help = "The lane " + *lane + " has " + pr.branch + " checked out"}));
    }
    // The arrow stays in the row at opacity 0 instead of being left out, so the list of parts is
    // the same with and without the pointer.
    parts.push_back(Symbol("arrow.up.right")
                        .font(Font::system(10, FontWeight::semibold))
                        .foreground(a.colors.tertiaryText)
                        .opacity(hover.get() ? 1 : 0));

    return HStack({.alignment = VAlign::center, .spacing = 12}, std::move(parts))
        .padding(Edges::horizontal, 14)
        .padding(Edges::vertical, 6)
        .frame({.minHeight = 50})
        .background(Rectangle().fill(a.colors.text.opacity(hover.get() ? 0.035 : 0)))
        .onHover([hover = hover](bool inside) { hover.set(inside); })
        .accessibilityContainer("Pull request " + number + ": " + pr.title);
}

}  // namespace vexo::mergeway
