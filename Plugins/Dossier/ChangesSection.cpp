// The files a thread changed and its folder's git summary.

#include "ChangesSection.h"

#include "DetailsModel.h"
#include "DetailsPanel.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/URL.h"

#include "UI/ButtonStyle.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <algorithm>

namespace vexo::dossier {

using namespace ui;

// Builds one left-aligned column from the model's current state: a git summary button when the
// folder has uncommitted work, a button per listed file, and a closing line that counts the files
// left out. It reads the snapshot, the shown thread and the git status, and changes none of them.
// Clicks go back to the model, which opens the diff or the file. The click handlers capture the
// shared pointer to the model rather than this view, so they still work once the view value is
// gone.
View ChangesSection::body() const {
    const Appearance& a = env()[vexoAppearance];
    const Font text = a.sidebar.panelText.font();
    // Digits of equal width: the monospaced design of the same size.
    const Font digits = Font::system(text.size, text.weight, Font::Design::monospaced);
    const DetailsModel::Snapshot& snapshot = model->snapshot().get();
    const std::optional<DetailsModel::Shown>& shown = model->shown().get();
    // Only used to shorten the paths in the rows. The folder found with the files wins over the
    // tab's, and it stays empty when neither is known.
    std::optional<std::string> folder = snapshot.filesFolder;
    if (!folder && shown) folder = shown->folder;

    std::vector<View> items;
    // The summary opens the folder's uncommitted changes as one diff, as the project page's
    // "changed" chip does.
    if (const std::optional<GitStatus>& git = model->git().get(); git && git->summary() != "clean")
        items.push_back(Button([model = model] { model->openChanges(); },
                               Text(git->summary()).contentShape(Rectangle()))
                            .buttonStyle(ButtonStyle::plain())
                            .font(text)
                            .foreground(a.colors.secondaryText)
                            .help("Open the changes in the workspace")
                            .padding(Edges::bottom, 2)
                            .id("git-summary"));
    const std::size_t listed = std::min(snapshot.files.size(), ThreadReader::shownFiles);
    for (std::size_t index = 0; index < listed; ++index) {
        const Transcript::File& file = snapshot.files[index];
        std::vector<View> label{
            HStack({.spacing = 4}, {Symbol(file.wrote ? "doc.badge.plus" : "pencil"),
                                    Text(DetailsPanel::relative(file.path, folder))
                                        .lineLimit(1)
                                        .truncationMode(TruncationMode::head)}),
            Spacer(4)};
        // A single edit gets no number; the count appears from the second edit on.
        if (file.edits >= 2)
            label.push_back(Text(std::to_string(file.edits)).foreground(a.colors.secondaryText).font(digits));
        // The row may show a shortened path, so the tooltip carries the full one. One edit reads
        // "1 change", two read "2 changes".
        const std::string tooltip = file.path + "\n" + std::to_string(file.edits) +
                                    (file.edits == 1 ? " change" : " changes") +
                                    "; click to open in a tab, Alt-click in its app";
        // The path is copied into the handler because `file` refers into the snapshot, which a
        // later read replaces.
        items.push_back(Button([model = model, path = file.path] { model->open(URL::fileURL(path)); },
                               HStack({.spacing = 4}, std::move(label)).contentShape(Rectangle()))
                            .buttonStyle(ButtonStyle::plain())
                            .foreground(a.colors.text)
                            .font(text)
                            .help(tooltip)
                            .id(file.path));
    }
    // The comparison also keeps the unsigned subtraction from wrapping. With 13 files and a limit
    // of 10, ten rows are followed by "and 3 more".
    if (snapshot.files.size() > listed)
        items.push_back(Text("and " + std::to_string(snapshot.files.size() - listed) + " more")
                            .font(text)
                            .foreground(a.colors.secondaryText));
    return VStack({.alignment = HAlign::leading, .spacing = 4}, std::move(items))
        .frame({.maxWidth = infinity, .alignment = Alignment::leading()});
}

}  // namespace vexo::dossier
