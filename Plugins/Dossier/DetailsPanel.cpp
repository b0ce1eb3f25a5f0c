// The details panel's header: what thread it is, where it works and whether it runs.

#include "DetailsPanel.h"

#include "DetailsModel.h"
#include "SessionChip.h"
#include "Thumbnail.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/ImageMenu.h"
#include "Kit/MainThread.h"
#include "Kit/ThreadMove.h"
#include "Kit/URL.h"

#include "Base/DateText.h"
#include "Base/NumberText.h"
#include "Base/UserFolders.h"

#include "Transcripts/Lines.h"
#include "UI/AlignedGrid.h"
#include "UI/ButtonStyle.h"
#include "UI/Grid.h"
#include "UI/Menus.h"
#include "UI/SubtreeLooks.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <algorithm>
#include <set>

namespace vexo::dossier {

using namespace ui;

namespace {

// The label and value rows: labels in one column, values in the next.
constexpr GridOptions labelValueGrid{.alignment = HAlign::leading, .horizontalSpacing = 10, .verticalSpacing = 3};

}  // namespace

std::string DetailsPanel::relative(const std::string& path, const std::optional<std::string>& folder) {
    return transcripts::Lines::shortPath(path, folder);
}

// Builds the panel from what the model holds at this moment. The header comes first for any shown
// thread, even one without a transcript; the sections after it need `snapshot.detail`. Tasks,
// links, images and tools are left out when empty, so no bare headings appear, while Usage is
// added for every transcript.
View DetailsPanel::body() const {
    const std::optional<DetailsModel::Shown>& shown = model->shown().get();
    // Must stay ahead of the rest, which dereferences `shown` freely for the title, the chip, the
    // folder and the move menu.
    if (!shown) return View();
    const Appearance& a = env()[vexoAppearance];
    const Font text = a.sidebar.panelText.font();
    const DetailsModel::Snapshot& snapshot = model->snapshot().get();
    const std::optional<GitStatus>& git = model->git().get();

    // The folder the transcript recorded wins over the tab's. The result serves both the reveal
    // button and the move menu, and it stays empty when neither source has one.
    std::optional<std::string> folder = snapshot.detail && snapshot.detail->cwd ? snapshot.detail->cwd : shown->folder;
    // Git's line is preferred because it carries the arrows, as in "main ↑2". The transcript's
    // branch steps in when there is no git state or when that state names no branch.
    std::optional<std::string> branch = git ? git->branchLine() : std::nullopt;
    if (!branch && snapshot.detail) branch = snapshot.detail->branch;
    const std::string status = snapshot.live ? std::string(Live::title(snapshot.live->activity)) : "Not running";

    std::vector<View> header{Text(shown->title).font(a.type.title.font()).foreground(a.colors.text).textSelection(true)};
    // The chip is always present, so this row is never empty, even when no folder follows it.
    std::vector<View> where{View(SessionChip{model, shown->thread, snapshot.live ? snapshot.live->name : std::nullopt})
                                .fixedSize()};
    // The click comes after this function has returned, so the action owns copies of the model
    // pointer and the path. Only the label is abbreviated; the button passes on the full path,
    // which is what the file manager needs.
    if (folder)
        where.push_back(Button([model = model, path = *folder] { model->revealFolder(path); },
                                HStack({.spacing = 4}, {Symbol("folder"), Text(base::abbreviatingHome(*folder))
                                                                              .lineLimit(1)
                                                                              .truncationMode(TruncationMode::middle)}))
                             .buttonStyle(ButtonStyle::plain())
                             .foreground(a.colors.accent)
                             .font(text)
                             .help("Reveal in File Manager"));
    header.push_back(HStack({.spacing = 8}, std::move(where)));
    std::vector<GridRow> rows;
    // A bare "HEAD" names no branch, so it gets no row. A detached state read by `GitStatus`
    // arrives as "detached at 01234567" instead and is still shown.
    if (branch && *branch != "HEAD") rows.push_back(row("Branch", *branch, a));
    if (snapshot.detail && snapshot.detail->model) rows.push_back(row("Model", *snapshot.detail->model, a));
    rows.push_back(row("Status", status, a));
    header.push_back(Grid(labelValueGrid, std::move(rows)).font(text));
    header.push_back(Menu("Move to Project\u2026",
                          HStack({.spacing = 4}, {Symbol("arrowshape.turn.up.right"), Text("Move to Project\u2026")}),
                          {View(MoveToProjectItems(model->pluginScope(), shown->thread, shown->title, folder))})
                         .font(text)
                         .foreground(a.colors.accent)
                         .help("Move this thread to another project: it resumes there as the same thread"));

    std::vector<View> sections{
        VStack({.alignment = HAlign::leading, .spacing = a.sidebar.sectionHeaderSpacing}, std::move(header))};
    // The pictures sit in the snapshot, not in the transcript, yet they too are shown only when a
    // transcript is there. The order of these lines is the order on screen.
    if (const std::optional<Transcript>& detail = snapshot.detail) {
        if (!detail->tasks.empty()) sections.push_back(tasks(*detail, a));
        if (!detail->links.empty()) sections.push_back(links(*detail, a));
        if (!snapshot.images.empty()) sections.push_back(section("Images", {images(a)}, a));
        sections.push_back(section("Usage", {usage(*detail, a)}, a));
        if (!detail->tools.empty()) sections.push_back(tools(*detail, a));
    }
    return VStack({.alignment = HAlign::leading, .spacing = a.sidebar.sectionSpacing}, std::move(sections))
        .frame({.maxWidth = infinity, .alignment = Alignment::leading()});
}

// Shared by the header grid and the usage grid, so labels and values look alike in both.
// Shortening in the middle keeps the start and the end of a long branch or model name readable.
GridRow DetailsPanel::row(std::string label, std::string value, const Appearance& a) {
    return {{Text(std::move(label)).foreground(a.colors.secondaryText),
             HStack({.alignment = VAlign::center, .spacing = 4}, {Text(std::move(value))
                                                                      .foreground(a.colors.text)
                                                                      .lineLimit(1)
                                                                      .truncationMode(TruncationMode::middle)
                                                                      .textSelection(true)})}};
}

// The first five rows appear even at zero, so the block keeps its shape for a fresh thread. The
// rows after them depend on values the transcript may lack.
View DetailsPanel::usage(const Transcript& detail, const Appearance& a) {
    std::vector<GridRow> rows{row("Prompts", std::to_string(detail.prompts), a),
                           row("Tool calls", std::to_string(detail.toolCalls), a),
                           row("Tokens in", base::compactNumber(detail.inputTokens), a),
                           row("Cache read", base::compactNumber(detail.cacheReadTokens), a),
                           row("Tokens out", base::compactNumber(detail.outputTokens), a)};
    // An absent cost and a cost of zero are treated alike: neither adds a row.
    if (detail.costUSD && *detail.costUSD > 0) rows.push_back(row("Cost", base::dollars(*detail.costUSD), a));
    // Summed wider than the totals, so two large ones cannot overflow.
    if (detail.linesAdded && detail.linesRemoved &&
        static_cast<__int128>(*detail.linesAdded) + *detail.linesRemoved > 0)
        rows.push_back(row("Lines", "+" + std::to_string(*detail.linesAdded) + " \u2212" +
                                        std::to_string(*detail.linesRemoved), a));
    // The age is worked out against the main loop's clock at the moment of this call; the text
    // does not advance by itself.
    if (detail.updated)
        rows.push_back(row("Last turn", base::relativeDate(*detail.updated, MainThread::loop().clock().wallNow()), a));
    return Grid(labelValueGrid, std::move(rows)).font(a.sidebar.panelText.font());
}

// The fixed counterpart of `collapsible`: same heading font and spacing, but the content is
// already built when it arrives and there is no state to keep.
View DetailsPanel::section(const std::string& title, std::vector<View> content, const Appearance& a) const {
    std::vector<View> items{Text(upperCased(title))
                                .font(Font::system(a.sidebar.panelText.size, FontWeight::semibold))
                                .foreground(a.colors.secondaryText)};
    // `content` was taken by value, so its views can be moved out; the vector is not used again.
    for (View& item : content) items.push_back(std::move(item));
    return VStack({.alignment = HAlign::leading, .spacing = a.sidebar.sectionHeaderSpacing}, std::move(items));
}

// `title` is both the heading and the key in the model's expanded set, so renaming a section makes
// its stored open state stop matching. A section whose title is not in the set is closed.
// `content` is called at most once, before this function returns, which is what lets callers
// capture `this` and the appearance by reference. Keeping it for a later call would leave those
// references dangling.
View DetailsPanel::collapsible(const std::string& title, std::optional<std::size_t> count,
                               std::function<View()> content, const Appearance& a) const {
    // The lookup uses the title as passed, "Links", not the label "LINKS (5)", so a change in the
    // count does not close the section.
    const bool open = model->expanded().get().contains(title);
    std::string label = upperCased(title);
    if (count) label += " (" + std::to_string(*count) + ")";
    // Runs on a later click, so it holds the model and the title by value, unlike `content`.
    auto toggle = [model = model, title] {
        // Starts from the set as it is at the click, not as it was when the view was built, so a
        // section toggled in between keeps its state.
        std::set<std::string> keys = model->expanded().peek();
        // `erase` returns how many keys it removed. With {"Links"} it returns 1 and the section
        // closes; with an empty set it returns 0, so the key is inserted and the section opens.
        if (!keys.erase(title)) keys.insert(title);
        model->setExpanded(std::move(keys));
    };
    // The view layer turns no symbols: the chevron points down while open.
    std::vector<View> items{
        Button(std::move(toggle),
               HStack({.spacing = 4}, {Text(std::move(label)),
                                       Symbol(open ? "chevron.down" : "chevron.right").font(Font::system(8, FontWeight::bold))})
                   .contentShape(Rectangle()))
            .buttonStyle(ButtonStyle::plain())
            .font(Font::system(a.sidebar.panelText.size, FontWeight::semibold))
            .foreground(a.colors.secondaryText)
            .accessibility({.value = open ? "expanded" : "collapsed"})};
    // A closed section never builds its content, so it costs only its header.
    if (open) items.push_back(content());
    return VStack({.alignment = HAlign::leading, .spacing = a.sidebar.sectionHeaderSpacing}, std::move(items));
}

// Shows every task of the transcript, in its order and without a limit or a way to collapse them.
View DetailsPanel::tasks(const Transcript& detail, const Appearance& a) const {
    std::vector<View> rows;
    for (const Transcript::Task& task : detail.tasks) {
        // The open circle is the default: any status other than "completed" and "in_progress",
        // including an absent or unknown one, is drawn this way.
        std::string symbol = "circle";
        Color color = a.colors.secondaryText;
        if (task.status == "completed") {
            symbol = "checkmark.circle.fill";
            color = a.colors.success;
        } else if (task.status == "in_progress") {
            symbol = "circle.lefthalf.filled";
            color = a.colors.warning;
        }
        // The row is identified by the task's id, not its position. The strikethrough follows the
        // same "completed" test as the check mark, so the two must change together.
        rows.push_back(HStack({.spacing = 4}, {Symbol(symbol).foreground(color),
                                               Text(task.subject)
                                                   .lineLimit(2)
                                                   .foreground(a.colors.text)
                                                   .environment(strikethroughKey, task.status == "completed")})
                           .font(a.sidebar.panelText.font())
                           .id(task.id));
    }
    return section("Tasks", std::move(rows), a);
}

// The heading counts all links while the list stops at `shownLinks`: with 20 links it reads "LINKS
// (20)" above 14 buttons.
View DetailsPanel::links(const Transcript& detail, const Appearance& a) const {
    return collapsible("Links", detail.links.size(), [this, links = detail.links, &a] {
        std::vector<View> buttons;
        for (std::size_t index = 0; index < std::min<std::size_t>(links.size(), shownLinks); ++index) {
            const Transcript::Link& link = links[index];
            std::string label = link.label;
            for (std::size_t at; (at = label.find("https://")) != std::string::npos;) label.erase(at, 8);
            // The url is copied into the action because `link` points into the list held by this
            // callback, which is gone by the time of a click.
            buttons.push_back(Button([model = model, url = link.url] { model->open(URL(url)); },
                                     HStack({.spacing = 4}, {Symbol(linkSymbol(link.kind)),
                                                             Text(std::move(label))
                                                                 .lineLimit(1)
                                                                 .truncationMode(TruncationMode::middle)}))
                                  .buttonStyle(ButtonStyle::plain())
                                  .foreground(a.colors.text)
                                  .font(a.sidebar.panelText.font())
                                  .help(link.url + "\nClick to open in a tab; Alt-click to open in the browser")
                                  .id(link.url));
        }
        return VStack({.alignment = HAlign::leading, .spacing = a.sidebar.sectionHeaderSpacing}, std::move(buttons));
    }, a);
}

// Each picture's path serves as its thumbnail source, its help text and its identity in the grid.
View DetailsPanel::images(const Appearance& a) const {
    std::vector<std::string> paths = model->snapshot().get().images;
    const double radius = a.radii.small;
    // `paths` is copied into the builder rather than moved: `paths.size()` stands in the same
    // argument list, the order of evaluation is not fixed, and a move could empty the vector
    // before it is counted.
    return LazyVGrid(
        {.columns = {.minimum = 72, .maximum = infinity, .spacing = 6}, .alignment = HAlign::center, .spacing = 6},
        paths.size(), [model = model, paths, radius](std::size_t index) {
            // A reference into the builder's own copy; the click and menu actions below take the
            // string by value so that they do not depend on it.
            const std::string& path = paths[index];
            // The plain click leaves `newPane` unset, so the keys held decide where the picture
            // opens. The two menu actions pass false and true, which settles it whatever is held.
            return Button([model, path] { model->openImage(path); },
                          View(Thumbnail{path, {}, {}})
                              .frame({.width = 72, .height = 54})
                              .clipShape(RoundedRectangle(radius, CornerStyle::continuous)))
                .buttonStyle(ButtonStyle::plain())
                .help(path + "\nClick to open, where \u2190 and \u2192 step through the images; Ctrl-click to open "
                             "in a new pane; Alt-click to open in its app")
                .contextMenu({View(ImageMenu{path, [model, path] { model->openImage(path, false); },
                                             [model, path] { model->openImage(path, true); }})})
                .id(path);
        });
}

// Joins the first `shownTools` tools, in the transcript's order, into one text such as "Bash 12 ·
// Read 5". The heading carries no count.
View DetailsPanel::tools(const Transcript& detail, const Appearance& a) const {
    return collapsible("Tools", std::nullopt, [tools = detail.tools, &a] {
        std::string line;
        for (std::size_t index = 0; index < std::min<std::size_t>(tools.size(), shownTools); ++index) {
            std::string name = tools[index].name;
            // Drops each "mcp__" prefix of 5 characters, so "mcp__files__read" becomes
            // "files__read". `name` is a copy; the transcript's entry keeps its full name.
            for (std::size_t at; (at = name.find("mcp__")) != std::string::npos;) name.erase(at, 5);
            if (index > 0) line += " \u00b7 ";
            line += name + " " + std::to_string(tools[index].count);
        }
        return Text(std::move(line)).font(a.sidebar.panelText.font()).foreground(a.colors.secondaryText);
    }, a);
}

// There is no default label, so a compiler that checks enum switches can point out a kind added
// later. Until it gets a case, it shows the plain link symbol, as `web` does.
std::string DetailsPanel::linkSymbol(Transcript::Link::Kind kind) {
    switch (kind) {
    case Transcript::Link::Kind::pr: return "arrow.triangle.pull";
    case Transcript::Link::Kind::issue: return "smallcircle.filled.circle";
    case Transcript::Link::Kind::artifact: return "sparkles.rectangle.stack";
    case Transcript::Link::Kind::local: return "network";
    case Transcript::Link::Kind::web: break;
    }
    return "link";
}

// Changes ASCII letters only, without regard to the locale. The bytes of a multi-byte UTF-8
// character lie outside 'a' to 'z' and pass through whole.
std::string DetailsPanel::upperCased(const std::string& title) {
    std::string upper = title;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

}  // namespace vexo::dossier
