// The project page's header, its chips and its menus.

#include "ProjectPage/ProjectHeader.h"

#include "HostingSide.h"
#include "ProjectPage/PageControls.h"
#include "ProjectPage/ProjectActions.h"
#include "ProjectTile.h"
#include "ProjectsModel.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"
#include "Kit/Opening.h"
#include "Kit/Pasteboard.h"
#include "Kit/PluginScope.h"

#include "UI/ButtonStyle.h"
#include "UI/Menus.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

namespace vexo::workbench {

using namespace ui;

// Lays out the top of a project page from the model's facts and, where present, its hosting side.
// The folder path is the fixed start of the chip line; the other chips are added when their facts
// exist, so the header also works before the facts are loaded. Button closures copy the shared
// pointers and strings they need instead of referring to the header value. The actions themselves
// are carried out by the model, the hosting side or ProjectActions.
std::string branchTitle(const std::string& branch, const ProjectFacts& facts) {
    std::string title = branch;
    // With 2 commits ahead and 1 behind, "main" becomes "main ↑2 ↓1"; a count of 0 adds nothing.
    if (facts.ahead >= 1) title += " \u2191" + std::to_string(facts.ahead);
    if (facts.behind >= 1) title += " \u2193" + std::to_string(facts.behind);
    return title;
}

// Just the count 1 takes the singular, so 0 would read "0 commits". The caller supplies the
// wording between the count and "its upstream", such as "ahead of".
std::string commitCount(std::int64_t count, const std::string& where) {
    return std::to_string(count) + " commit" + (count == 1 ? "" : "s") + " " + where + " its upstream";
}

View ProjectHeader::branchChip(const std::string& branch, const ProjectFacts& facts) const {
    std::shared_ptr<PluginScope> scope = model->sharedScope();
    std::string folder = path;
    std::vector<View> items{Button("Copy Branch Name", [branch] { copyText(branch); })};
    // The divider is added together with the counts, so a branch level with its upstream does not
    // show two dividers in a row.
    if (facts.ahead >= 1 || facts.behind >= 1) {
        items.push_back(Divider());
        if (facts.ahead >= 1) items.push_back(Text(commitCount(facts.ahead, "ahead of")));
        if (facts.behind >= 1) items.push_back(Text(commitCount(facts.behind, "behind")));
    }
    items.push_back(Divider());
    items.push_back(Button("Open Terminal", [scope, folder] { ProjectActions::openTerminal(*scope, folder); }));
    // The same title names the menu and labels the chip, so the two cannot differ.
    std::string title = branchTitle(branch, facts);
    return Menu(title, ChipLabel("arrow.triangle.branch", title, false), std::move(items))
        .fixedSize()
        .help("Branch " + branch);
}

std::vector<View> ProjectHeader::moreItems() const {
    // This local hides the member of the same name, so the closures below hold the shared pointer
    // and not a pointer to this header.
    auto model = this->model;
    std::string folder = path;
    std::vector<View> items{Button("New Thread in " + ProjectsModel::name(path), [model, folder] { model->newThread(folder); })};
    // The deploy item needs both a hosting side and this folder being hosted there.
    if (auto hosting = model->hosting(); hosting && hosting->hosted(path))
        items.push_back(Button("Deploy to Production", [hosting, folder] {
            // The deploy is started as a task on the main loop, so the click handler does not wait
            // for it to finish.
            rt::spawn(MainThread::loop(), hosting->deploy(folder));
        }));
    items.push_back(Divider());
    items.push_back(Button("Copy Path", [folder] { copyText(folder); }));
    items.push_back(TintMenu(model, path));
    items.push_back(Divider());
    // Entering with no folder is how the model is told to leave the single project.
    items.push_back(Button("Show All Projects", [model] { model->enter(std::nullopt); }));
    return items;
}

View ProjectHeader::body() const {
    const Appearance& a = env()[vexoAppearance];
    std::string name = ProjectsModel::name(path);
    Color tint = color(model->tint(path), a);
    std::shared_ptr<PluginScope> scope = model->sharedScope();
    std::string folder = path;

    std::vector<View> line{Text(ProjectsModel::tilde(path))
                               .font(Font::system(12.5))
                               .foreground(a.colors.tertiaryText)
                               .lineLimit(1)
                               .truncationMode(TruncationMode::middle)
                               .padding(Edges::trailing, 4)};
    const auto& known = model->docs.get();
    // Missing facts and a folder that is no repository end the same way: neither the branch chip
    // nor the changes chip is added. The branch is tested separately because a repository can have
    // none in its facts.
    if (auto facts = known.find(path); facts != known.end() && facts->second.isRepository) {
        if (facts->second.branch) line.push_back(branchChip(*facts->second.branch, facts->second).id("branch"));
        if (facts->second.changed >= 1) {
            // The closure gets its own copy of the git command, next to the shared scope and the
            // folder.
            GitCommand git = model->git();
            line.push_back(View(Chip("plusminus", std::to_string(facts->second.changed) + " changed", true,
                                     "Open the changes in the workspace",
                                     [scope, git, folder] { ProjectActions::openChanges(scope, git, folder); }))
                               .id("changes"));
        }
    }
    // The production chip does not depend on the repository facts, so it can appear while they are
    // still missing or for a folder that is no repository.
    if (auto hosting = model->hosting())
        if (std::optional<HostedProject> hosted = hosting->hosted(path); hosted && hosted->production) {
            // The URL is copied out because the hosted project exists just inside this condition,
            // while the chip's action runs later.
            URL production = *hosted->production;
            std::string host = production.host();
            // A URL without a host would leave the chip blank, so a fixed word takes its place.
            line.push_back(View(Chip("globe", host.empty() ? "Production" : host, false, "Open production", [production] {
                               // Only web addresses reach the opener.
                               std::string scheme = production.scheme();
                               if (scheme == "http" || scheme == "https") openWithDefaultApplication(production);
                           }))
                               .id("production"));
        }

    View titleBlock = VStack({.alignment = HAlign::leading, .spacing = 6},
                             {Text(name)
                                  .font(a.shell.displayTitle.font())
                                  .foreground(a.colors.text)
                                  .lineLimit(1)
                                  .accessibility({.header = true}),
                              HStack({.spacing = 6}, std::move(line))});
    View more = Menu("More", roundSymbol("ellipsis"), moreItems()).fixedSize().help("More");
    View actions = HStack({.spacing = 6},
                          {RoundButton("terminal", "Open Terminal", [scope, folder] { ProjectActions::openTerminal(*scope, folder); }),
                           RoundButton("folder", "Reveal in File Manager", [folder] { revealInFileManager({URL::fileURL(folder)}); }),
                           std::move(more)});
    // The spacer takes up the free width, which pushes the actions to the far end and keeps at
    // least 12 points between them and the title.
    return HStack({.spacing = 14},
                  {projectTile(name, tint, {48, 12, 22}).shadow(tint.opacity(0.25), 6, 0, 2), std::move(titleBlock), Spacer(12),
                   std::move(actions)});
}

}  // namespace vexo::workbench
