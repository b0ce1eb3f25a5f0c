// The project card: its rows, its edge, its context menu, and the relative activity text.

#include "ProjectCard.h"

#include "ProjectTile.h"
#include "ProjectsModel.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"
#include "Kit/MainThread.h"
#include "Kit/Opening.h"

#include "UI/ButtonStyle.h"
#include "UI/Controls.h"
#include "UI/Menus.h"
#include "UI/Shape.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <cstdio>
#include <limits>

namespace vexo::workbench {

using namespace ui;

// Builds the view of one project cell from what the model holds for the project's path. `body`
// reads the tint, the threads that need the user or run, and the git facts, lays them out as a
// header row and a status row, and hands the filled content to `cardEdge` for its border and
// shadow. Pointer movement sets `hover`, which the next build reads to choose the stronger edge.
// Clicks and menu items act on the model by path. `ago` supplies the idle text and rounds down to
// whole units, so 7199 seconds read "1h ago".
std::string ago(Date date, Date now) {
    double seconds = std::chrono::duration<double>(now - date).count();
    auto whole = [seconds](double unit) { return std::to_string(static_cast<long long>(seconds / unit)); };
    if (seconds < 60) return "just now";
    if (seconds < 3600) return whole(60) + "m ago";
    if (seconds < 86400) return whole(3600) + "h ago";
    if (seconds < 604800) return whole(86400) + "d ago";
    return whole(604800) + "w ago";
}

// Takes over the content and draws its edge in one of two ways, depending on whether the theme
// brings a card shadow of its own.
View cardEdge(View content, bool hover, const Color& tint, const Appearance& a) {
    Shape shape = RoundedRectangle(a.radii.card);
    const LayeredShadow& themed = a.controls.cardShadow;
    // Without a themed shadow the card keeps a thin separator border and a faint shadow at rest;
    // hovering swaps in the tint and strengthens both.
    if (themed.isEmpty()) {
        return std::move(content)
            .overlay(shape.strokeBorder(hover ? tint.opacity(0.55) : a.colors.separator, hover ? 1.5 : 1))
            .shadow(Color::black().withAlpha(hover ? 0.08 : 0.03), hover ? 8 : 2, 0, hover ? 3 : 1);
    }
    // The stroke stays in place at opacity 0 when not hovered, so hovering alters only its opacity
    // and neither its width nor the view structure.
    return vexoShadow(std::move(content).overlay(shape.strokeBorder(tint.opacity(hover ? 0.55 : 0), 1.5)), themed, shape);
}

// The actions capture copies of the model pointer and the path, never `this`, because they run
// after the card value that built them may be gone.
std::vector<View> ProjectCard::menu() const {
    std::string name = project.name();
    auto model = this->model;
    std::string path = project.path;
    return {
        Button("Open " + name, [model, path] { model->enter(path); }),
        Button("New Thread in " + name, [model, path] { model->newThread(path); }),
        Divider(),
        TintMenu(model, path),
        Button("Reveal in File Manager", [path] { revealInFileManager({URL::fileURL(path)}); }),
        Divider(),
        Button("Hide Project", [model, path] { model->projects()->setShown(path, false); }),
    };
}

View ProjectCard::body() const {
    const Appearance& a = env()[vexoAppearance];
    const std::string& path = project.path;
    std::string name = project.name();
    Color tint = color(model->tint(path), a);
    std::size_t needs = model->needsYou(path).size();
    std::size_t running = model->running(path).size();
    // `known` refers to the store's own map and `facts` is an iterator into it, so both serve only
    // while this body is built; nothing stored in a closure may hold them.
    const auto& known = model->facts()->facts();
    auto facts = known.find(path);
    bool hovering = hover.get();

    // The path is cut in the middle, which keeps both its beginning and the project folder at its
    // end readable.
    View header = HStack({.spacing = 11},
                         {projectTile(name, tint, {36, 9, 16}),
                          VStack({.alignment = HAlign::leading, .spacing = 2},
                                 {Text(name).font(Font::system(15, FontWeight::semibold)).foreground(a.colors.text).lineLimit(1),
                                  Text(ProjectsModel::tilde(path))
                                      .font(Font::system(11.5))
                                      .foreground(a.colors.tertiaryText)
                                      .lineLimit(1)
                                      .truncationMode(TruncationMode::middle)}),
                          Spacer(0)});

    std::vector<View> status;
    // The verb follows the number: 1 gives "1 needs you", 3 gives "3 need you".
    if (needs >= 1) {
        char count[32];
        std::snprintf(count, sizeof count, "%lld", static_cast<long long>(needs));
        status.push_back(HStack({.spacing = 5}, {Circle().fill(a.colors.accent).frame({.width = 7, .height = 7}),
                                                 Text(std::string(count) + " need" + (needs == 1 ? "s" : "") + " you")
                                                     .foreground(a.colors.text)})
                             .id("needs"));
    }
    // Independent of the row above: a project with both kinds of threads shows both counts.
    if (running >= 1)
        status.push_back(HStack({.spacing = 5}, {ProgressView(ControlSize::mini),
                                                 ShimmerText(std::to_string(running) + " running", true)})
                             .id("running"));
    // The activity text fills the place of the two counts, so it appears only when both are zero.
    if (running == 0 && needs == 0) {
        // No date means the model knows of no activity. The age is measured when the body runs.
        std::optional<Date> last = model->lastActive(path);
        status.push_back(
            Text(last ? "Active " + ago(*last, MainThread::loop().clock().wallNow()) : "No threads yet").id("activity"));
    }
    status.push_back(Spacer(4));
    // Facts that have not been loaded yet look the same as a folder without a repository: no
    // branch is shown.
    if (facts != known.end() && facts->second.isRepository) {
        // A repository whose branch name is not known shows a dash in its place.
        std::vector<View> branch{Symbol("arrow.triangle.branch").font(Font::system(10)),
                                 Text(facts->second.branch.value_or("\u2014")).lineLimit(1)};
        if (facts->second.changed >= 1) {
            char count[32];
            std::snprintf(count, sizeof count, "%lld", static_cast<long long>(facts->second.changed));
            branch.push_back(Text(std::string("\u00b7 ") + count + " changed").foreground(a.colors.warning));
        }
        status.push_back(HStack({.spacing = 4}, std::move(branch)).foreground(a.colors.tertiaryText).id("branch"));
    }

    // One shape serves the fill and the click area, and uses the same radius as the border in
    // `cardEdge`; change them together or the corners stop matching.
    Shape shape = RoundedRectangle(a.radii.card);
    View content = VStack({.alignment = HAlign::leading, .spacing = 12},
                          {std::move(header), HStack({.spacing = 10}, std::move(status))
                                                  .font(Font::system(12.5))
                                                  .foreground(a.colors.secondaryText)})
                       .padding(16)
                       .frame({.maxWidth = std::numeric_limits<double>::infinity(), .alignment = Alignment::leading()})
                       .background(shape.fill(a.colors.surface));
    auto model = this->model;
    return Button([model, path] { model->enter(path); },
                  cardEdge(std::move(content), hovering, tint, a).contentShape(shape))
        .buttonStyle(ButtonStyle::plain())
        .onHover([hover = hover](bool inside) { withAnimation(Animation::easeOut(0.12), [&] { hover.set(inside); }); })
        .accessibilityLabel(name + " project")
        .contextMenu(menu());
}

}  // namespace vexo::workbench
