// The details panel's header: what thread it is, where it works and whether it runs.

#include "DetailsPanel.h"

#include "DetailsModel.h"
#include "ThreadReference.h"

#include "Kit/AppearanceCenter.h"

#include "Base/UserFolders.h"
#include "UI/ButtonStyle.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

namespace vexo::dossier {

using namespace ui;

std::string DetailsPanel::relative(const std::string& path, const std::optional<std::string>& folder) {
    if (folder && path.size() > folder->size() + 1 && path.starts_with(*folder) && path[folder->size()] == '/')
        return path.substr(folder->size() + 1);
    return tilde(path, base::homeFolder().string());
}

View DetailsPanel::body() const {
    const std::optional<DetailsModel::Shown>& shown = model->shown().get();
    if (!shown) return View();
    const Appearance& a = env()[vexoAppearance];
    const Font text = a.sidebar.panelText.font();
    const DetailsModel::Snapshot& snapshot = model->snapshot().get();
    const std::optional<GitStatus>& git = model->git().get();

    std::optional<std::string> folder = snapshot.detail && snapshot.detail->cwd ? snapshot.detail->cwd : shown->folder;
    std::optional<std::string> branch = git ? git->branchLine() : std::nullopt;
    if (!branch && snapshot.detail) branch = snapshot.detail->branch;
    const std::string status = snapshot.live ? std::string(Live::title(snapshot.live->activity)) : "Not running";

    std::vector<View> header{Text(shown->title).font(a.type.title.font()).foreground(a.colors.text)};
    if (folder)
        header.push_back(Button([model = model, path = *folder] { model->revealFolder(path); },
                                HStack({.spacing = 4}, {Symbol("folder"), Text(tilde(*folder, base::homeFolder().string()))
                                                                              .lineLimit(1)
                                                                              .truncationMode(TruncationMode::middle)}))
                             .buttonStyle(ButtonStyle::plain())
                             .foreground(a.colors.accent)
                             .font(text)
                             .help("Reveal in Finder"));
    auto row = [&](std::string label, std::string value) {
        return HStack({.spacing = 10}, {Text(std::move(label)).foreground(a.colors.secondaryText),
                                        Text(std::move(value)).foreground(a.colors.text)})
            .font(text);
    };
    std::vector<View> rows;
    if (branch && *branch != "HEAD") rows.push_back(row("Branch", *branch));
    if (snapshot.detail && snapshot.detail->model) rows.push_back(row("Model", *snapshot.detail->model));
    rows.push_back(row("Status", status));
    header.push_back(VStack({.alignment = HAlign::leading, .spacing = 3}, std::move(rows)));

    return VStack({.alignment = HAlign::leading, .spacing = a.sidebar.sectionSpacing},
                  {VStack({.alignment = HAlign::leading, .spacing = a.sidebar.sectionHeaderSpacing}, std::move(header))})
        .frame({.maxWidth = infinity, .alignment = Alignment::leading()});
}

}  // namespace vexo::dossier
