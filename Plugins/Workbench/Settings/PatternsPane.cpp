// The project patterns pane: rows with counts, adding, choosing a folder, removing.

#include "Settings/PatternsPane.h"

#include "ProjectsModel.h"

#include "Kit/Dialogs.h"
#include "Kit/PluginScope.h"
#include "Kit/ProjectPatterns.h"

#include "Base/UserFolders.h"
#include "UI/ButtonStyle.h"
#include "UI/State.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <algorithm>
#include <map>

namespace vexo::workbench {

using namespace ui;

namespace {

// The result is a view into the given text, so that text must outlive it. Text of blanks alone
// gives an empty view.
std::string_view trimSpacesAndTabs(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

}  // namespace

std::string PatternsPane::count(const std::string& pattern) { return ProjectPatterns::countText(pattern); }

// Runs for both the Add button and the return key. The key also works while the button is
// disabled, so a blank draft is turned away here as well.
void PatternsPane::add() const {
    std::string typed(trimSpacesAndTabs(model->patternDraft.peek()));
    if (typed.empty()) return;
    std::vector<std::string> patterns = model->patterns();
    // A pattern already listed is not added again, but the draft is still cleared below, as after
    // a normal add.
    if (std::find(patterns.begin(), patterns.end(), typed) == patterns.end()) {
        patterns.push_back(typed);
        // The host takes the whole list at once, so the new pattern is appended to a copy of the
        // current one.
        model->projects()->setPatterns(patterns);
    }
    model->patternDraft.set("");
}

void PatternsPane::choose() const {
    OpenPanel panel;
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.prompt = "Use Folder";
    panel.message = "Every folder in the one you choose becomes a project. Edit the pattern before adding it to change that.";
    if (std::optional<std::string> home = model->projects()->home()) panel.directory = *home;
    else
        try {
            panel.directory = base::homeFolder();
        } catch (const std::exception&) {
            // The panel starts where the front puts it.
        }
    // The panel can stay open longer than the model lives, so its callback holds the model weakly.
    std::weak_ptr<ProjectsModel> weak = model;
    showOpenPanel(model->scope(), std::move(panel), [weak](std::vector<URL> chosen) {
        auto live = weak.lock();
        if (chosen.empty() || !live) return;
        // The choice only fills the draft, with the home folder shortened to a tilde before the
        // pattern is made. Nothing is stored until the user adds it, which leaves room to edit.
        live->patternDraft.set(ProjectPatterns::pattern(ProjectsModel::tilde(chosen.front().filePath())));
    });
}

View PatternsPane::body() const {
    // The button and field callbacks capture this copy, which shares the model, because they run
    // after body has returned.
    auto self = *this;
    std::vector<std::string> patterns = model->patterns();
    std::vector<View> items;
    std::map<std::string, int> seen;
    for (const std::string& pattern : patterns) {
        // A pattern listed twice gets a second place of its own.
        int occurrence = seen[pattern]++;
        std::string id = occurrence == 0 ? pattern : pattern + "#" + std::to_string(occurrence);
        // Filters by text rather than by position, so removing a pattern that is listed twice
        // removes both rows.
        auto remove = [model = model, patterns, pattern] {
            std::vector<std::string> kept;
            for (const std::string& entry : patterns)
                if (entry != pattern) kept.push_back(entry);
            model->projects()->setPatterns(kept);
        };
        items.push_back(HStack({Symbol("folder").foreground(Color::system(SystemColor::secondaryLabel)),
                                Text(pattern).lineLimit(1).truncationMode(TruncationMode::middle), Spacer(),
                                Text(count(pattern)).foreground(Color::system(SystemColor::tertiaryLabel)),
                                Button(std::move(remove), Symbol("minus.circle"))
                                    .buttonStyle(ButtonStyle::borderless())
                                    .help("Remove " + pattern)})
                            .id(id));
    }
    // Read with get, unlike the peek in add, so that the pane is evaluated again as the draft
    // changes and the Add button follows it. The trimming matches add, so a draft of blanks counts
    // as empty in both.
    bool empty = trimSpacesAndTabs(model->patternDraft.get()).empty();
    items.push_back(HStack({TextField("~/code/*", ui::binding(model->patternDraft)).onSubmit([self] { self.add(); }).accessibilityLabel("Pattern"),
                            Button("Choose\u2026", [self] { self.choose(); }),
                            Button("Add", [self] { self.add(); }).disabled(empty)})
                        .id("add"));
    items.push_back(Text("Each folder a pattern matches is a project, on the Projects page and in the project switcher: "
                         "~/code/* is every folder in ~/code. A folder two patterns match is one project, and a thread "
                         "belongs to the closest project holding it.")
                        .font(Font::system(10))
                        .foreground(Color::system(SystemColor::secondaryLabel))
                        .id("explanation"));
    return VStack({.alignment = HAlign::leading}, std::move(items));
}

}  // namespace vexo::workbench
