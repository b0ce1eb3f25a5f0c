// The project page: which folder, the section layouts, and following the lead conversation.

#include "ProjectPage/ProjectPageView.h"

#include "ProjectPage/ProjectHeader.h"
#include "ProjectsModel.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"

#include "UI/Shape.h"
#include "UI/SizeReader.h"
#include "UI/Views.h"

#include <algorithm>
#include <chrono>

namespace vexo::workbench {

using namespace ui;

namespace {

// Chooses the folder to show, picks a layout for the available width and keeps the end of the lead
// conversation in view. The host settles the folder and has its facts loaded; the page filters the
// registered sections and draws them either as two columns or as one. Following the lead happens
// in the single-column layout, where a changed mark or a growing lead section moves the shared
// scroll position. The last mark and the time of its last change are kept in state, and that time
// decides whether growth still counts as talking.
constexpr auto talkingWindow = std::chrono::seconds(4);
constexpr auto firstScrollDelay = std::chrono::milliseconds(300);

// Stamps and comparisons both use the main loop's clock, so the talking window is measured on one
// time base.
Date pageNow() { return MainThread::loop().clock().wallNow(); }

// An invisible box of fixed height, used as a scroll target, as a marker and as space at the
// bottom.
View clearBox(double height) { return Rectangle().fill(Color::clear()).frame({.height = height}); }

}  // namespace

// Takes 38 percent of the width within limits: 1200 gives 456, 900 would give 342 and is raised to
// 380, 1600 would give 608 and is cut to 520.
double ProjectPageView::sideWidth(double width) { return std::clamp(width * 0.38, 380.0, 520.0); }

View ProjectPageView::sectionTitle(const ProjectSection& section) {
    const Appearance& a = env()[vexoAppearance];
    return Text(section.title)
        .font(Font::system(15, FontWeight::semibold))
        .foreground(a.colors.text)
        .accessibility({.header = true});
}

// A working session counts at once. Without a lead, or with one that is not working, a mark change
// less than 4 seconds ago still counts, so one 3 seconds old gives true and one exactly 4 seconds
// old gives false.
bool ProjectPageView::leadIsTalking() const {
    if (std::optional<ThreadSummary> lead = model->leadThread(path)) {
        std::optional<SessionActivity> activity = model->activity(*lead);
        if (activity && activity->state() == SessionActivity::State::working) return true;
    }
    return lastLeadChange.get() > pageNow() - talkingWindow;
}

// Changes a copy of the position and stores it back in the state, to which the stacked scroll view
// is bound. The target id exists just where column was built to follow the lead.
void ProjectPageView::followLead(bool animated) const {
    ScrollPosition position = scroll.get();
    position.scrollTo(std::string(leadEnd), UnitPoint::bottom(),
                      animated ? std::optional<Animation>(Animation::easeOut(0.2)) : std::nullopt);
    scroll.set(position);
}

void ProjectPageView::markSeen(const std::string& mark) const {
    std::optional<std::string> before = lastLeadMark.get();
    // Stored before the early return, so the first mark becomes the base for the next comparison.
    // For the marks a, a, b, the third call alone records a change and scrolls.
    lastLeadMark.set(mark);
    if (!before || *before == mark) return;  // the first value is no change
    // The time recorded here lets the size changes that follow keep scrolling, through
    // leadIsTalking.
    lastLeadChange.set(pageNow());
    followLead(true);
}

View ProjectPageView::column(const std::vector<ProjectSection>& sections, bool followsLead) const {
    std::vector<View> blocks{ProjectHeader(model, path)};
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const ProjectSection& section = sections[i];
        View content = section.view(path);
        // The lead section gets a 1 point box below it as the scroll target. Growth is followed
        // without animation, and just while the lead is talking, so a later size change leaves the
        // reader's position alone.
        if (followsLead && section.id == leadSection) {
            auto self = *this;
            content = VStack({.alignment = HAlign::leading, .spacing = 0},
                             {std::move(content).onSizeChange([self](Size) {
                                  if (self.leadIsTalking()) self.followLead(false);
                              }),
                              clearBox(1).id(std::string(leadEnd))});
        }
        blocks.push_back(VStack({.alignment = HAlign::leading, .spacing = 10}, {sectionTitle(section), std::move(content)})
                             .padding(Edges::top, i == 0 ? 28 : 34)
                             .id(section.id));
    }
    blocks.push_back(clearBox(48));
    // The inner frame limits the column to mainWidth, while the outer one lets the block take the
    // full width offered.
    return VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(blocks))
        .frame({.maxWidth = mainWidth, .alignment = Alignment::leading()})
        .padding(Edges::horizontal, 28)
        .padding(Edges::top, 40)
        .frame({.maxWidth = infinity});
}

View ProjectPageView::split(const std::vector<ProjectSection>& main, const std::vector<ProjectSection>& side,
                            double width) const {
    const Appearance& a = env()[vexoAppearance];
    std::vector<View> sideViews;
    // Side sections get no title from the page; the environment value tells them that they are
    // drawn as a column.
    for (const ProjectSection& section : side)
        sideViews.push_back(section.view(path).environment(projectSectionIsColumn, true).id(section.id));
    Shape card = RoundedRectangle(a.radii.card);
    View sideColumn = VStack({.alignment = HAlign::center, .spacing = 0}, std::move(sideViews))
                          .frame({.maxHeight = infinity})
                          .background(card.fill(a.colors.surface))
                          .clipShape(card)
                          .overlay(card.strokeBorder(a.colors.separator, 1))
                          .frame({.width = sideWidth(width)})
                          .id("side-column")
                          .padding(EdgeInsets{40, 0, 28, 28});
    // The main column is built without lead following, so it has neither the end marker nor the
    // size watcher.
    return HStack({.spacing = 0}, {ScrollView(column(main, false)).id("main-column"), std::move(sideColumn)});
}

View ProjectPageView::stacked(const std::vector<ProjectSection>& sections) const {
    auto self = *this;
    std::string mark = model->leadMark(path);
    // A marker keyed by the lead's mark appears anew whenever the mark changes.
    View markWatch = clearBox(0).id("mark " + mark).onAppear([self, mark] { self.markSeen(mark); });
    return ScrollView(VStack({.spacing = 0}, {column(sections, true), std::move(markWatch)}))
        .scrollPosition(scroll.binding())
        .onAppear([self] {
            // The first jump to the lead's end waits 300 milliseconds after the layout appears and
            // is not animated.
            MainThread::loop().after(firstScrollDelay, [self] { self.followLead(false); });
        })
        .id("stacked");
}

View ProjectPageView::body() const {
    auto self = *this;
    return WidthReader([self](double width) {
        std::vector<ProjectSection> shown;
        // A section without a shows predicate is always included; otherwise the predicate decides
        // for this folder.
        for (const ProjectSection& section : ProjectSections::shared()->all())
            if (!section.shows || section.shows(self.path)) shown.push_back(section);
        std::vector<ProjectSection> main, side;
        for (const ProjectSection& section : shown)
            (section.placement == ProjectSection::Placement::side ? side : main).push_back(section);
        // Two columns need enough width and at least one side section. Otherwise the sections
        // shown, side ones included, go into one column in their registered order.
        if (width >= splitWidth && !side.empty()) return self.split(main, side, width);
        return self.stacked(shown);
    });
}

View ProjectPageHost::body() const {
    const Appearance& a = env()[vexoAppearance];
    auto model = this->model;
    // An explicitly chosen page wins over the focused project. With neither, the content stays a
    // clear rectangle.
    std::optional<std::string> path = model->page.get();
    if (!path) path = model->focused();
    View content = Rectangle().fill(Color::clear());
    if (path) {
        std::string folder = *path;
        // The folder is the view's id, so switching projects counts as a new appearance and the
        // check for facts runs again. Facts already present are not loaded a second time.
        content = View(ProjectPageView(model, folder)).id(folder).onAppear([model, folder] {
            if (!model->docs.peek().contains(folder)) model->loadDocs(folder);
        });
    }
    return VStack({.alignment = HAlign::center, .spacing = 0}, {std::move(content)})
        .frame({.maxWidth = infinity, .maxHeight = infinity})
        .background(Rectangle().fill(a.colors.contentBackground))
        .onAppear([model] { model->pageChanged(); });
}

}  // namespace vexo::workbench
