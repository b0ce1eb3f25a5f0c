// The pull-request section and its link to GitHub.

#include "Views/PullRequestSection.h"

#include "Model/PullRequestStore.h"
#include "Views/PullRequestRow.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Opening.h"

#include "UI/Menus.h"
#include "UI/Shape.h"
#include "UI/Views.h"

namespace vexo::mergeway {

using namespace ui;

namespace {

// Row padding 14, avatar 20 and spacing 12: dividers start under the titles.
constexpr double dividerInset = 46;

}  // namespace

// body() passes the repository's total, not the number of rows in the card, so the two may differ:
// five rows with a total of 40 read "All 40 open on GitHub". Only exactly 1 takes the wording
// without "All".
std::string PullRequestSection::allTitle(std::int64_t total) {
    if (total == 1) return "1 open on GitHub";
    return "All " + std::to_string(total) + " open on GitHub";
}

View PullRequestSection::body() const {
    const auto& projects = store->projects().get();
    auto entry = projects.find(project);
    // The order matters: the entry is read only once it is known to exist. The test for a
    // repository is also what allows pulls.repo to be dereferenced for the link below.
    if (entry == projects.end() || !entry->second.repo || entry->second.open.empty()) return View();
    const ProjectPulls& pulls = entry->second;
    const Appearance& a = env()[vexoAppearance];

    std::vector<View> rows;
    for (const PullRequest& pr : pulls.open) {
        // A divider goes before each row except the first, so three rows get two dividers and none
        // trails the last.
        if (!rows.empty()) rows.push_back(Divider().frame({.maxWidth = infinity}).padding(Edges::leading, dividerInset));
        // The row is identified by its pull request, not by its place in the list.
        rows.push_back(View(PullRequestRow(store, project, pr)).id(pr.id()));
    }
    std::vector<View> parts{VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(rows))
                                .background(RoundedRectangle(a.radii.card).fill(a.colors.surface))
                                .overlay(RoundedRectangle(a.radii.card).strokeBorder(a.colors.separator, 1))};
    // A repository whose names form no valid address gives no page; the card then stands without a
    // link.
    if (std::optional<URL> pullsPage = pulls.repo->pulls()) parts.push_back(View(AllLink{allTitle(pulls.total), *pullsPage}));
    return VStack({.alignment = HAlign::leading, .spacing = 8}, std::move(parts));
}

// The action carries its own copy of the address. Hovering changes only the colour, set on the
// stack so that title and arrow change together.
View AllLink::body() const {
    const Appearance& a = env()[vexoAppearance];
    return Button([url = url] { openWithDefaultApplication(url); },
                  HStack({.alignment = VAlign::center, .spacing = 4},
                         {Text(title), Symbol("arrow.up.right").font(Font::system(9, FontWeight::semibold))})
                      .font(Font::system(12))
                      .foreground(hover.get() ? a.colors.text : a.colors.secondaryText))
        .buttonStyle(ButtonStyle::plain())
        .onHover([hover = hover](bool inside) { hover.set(inside); })
        .padding(Edges::leading, 2)
        .help("Open the open pull requests on GitHub");
}

}  // namespace vexo::mergeway
