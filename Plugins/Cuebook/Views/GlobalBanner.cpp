// The agents' rows and the remote row of the global instructions banner.

#include "GlobalBanner.h"

#include "Library/PromptStore.h"

#include "Kit/AppearanceCenter.h"

#include "Base/UserFolders.h"
#include "UI/Controls.h"
#include "UI/Shape.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

namespace cuebook {

using namespace vexo::ui;

namespace {

using TargetState = GlobalTarget::State;

std::string description(TargetState state, const std::string& shown) {
    switch (state) {
    case TargetState::linked: return shown + " links here";
    case TargetState::same: return shown + " is a copy, the same today";
    case TargetState::differs: return shown + " is a different file";
    case TargetState::missing: return "no " + shown;
    }
    return shown;
}

View detailText(std::string text) {
    return Text(std::move(text))
        .font(Font::system(11.5))
        .foreground(Color::system(SystemColor::secondaryLabel))
        .lineLimit(1)
        .truncationMode(TruncationMode::middle);
}

}  // namespace

Color GlobalBanner::color(TargetState state, const vexo::Appearance& a) {
    switch (state) {
    case TargetState::linked:
    case TargetState::same: return a.palette.green;
    case TargetState::differs: return a.palette.yellow;
    case TargetState::missing: break;
    }
    return Color::system(SystemColor::secondaryLabel);
}

View GlobalBanner::body() const {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    store->installs.get();  // every install rebuilds the banner, so the states are read again
    std::vector<View> rows;
    for (const GlobalTarget& target : store->globalTargets(prompt)) {
        const std::string shown = vexo::base::abbreviatingHome(target.path.string());
        std::vector<View> row{
            Symbol(target.state == TargetState::missing ? "circle.dashed"
                   : target.state == TargetState::differs ? "exclamationmark.circle.fill"
                                                    : "checkmark.circle.fill")
                .foreground(color(target.state, a))
                .frame({.width = 14}),
            Text(target.id()).font(Font::system(12, FontWeight::medium)),
            detailText(description(target.state, shown)),
            Spacer(),
        };
        if (target.state != TargetState::linked) {
            const std::shared_ptr<PromptStore> held = store;
            const Prompt shownPrompt = prompt;
            row.push_back(Button(target.state == TargetState::missing ? "Install" : "Replace with Link",
                                 [held, shownPrompt, target] { held->install(shownPrompt, target); })
                              .font(Font::system(11))
                              .help("Links " + shown + " to this file; what's there now goes to the Trash"));
        }
        rows.push_back(HStack({.spacing = 8}, std::move(row)).id(target.id()));
    }
    const auto& statuses = store->status.get();
    auto status = statuses.find(prompt.library);
    if (status != statuses.end() && status->second.behind >= 1) {
        const std::int64_t behind = status->second.behind;
        const std::shared_ptr<PromptStore> held = store;
        const vexo::UUID library = prompt.library;
        rows.push_back(HStack({.spacing = 8},
                              {Symbol("arrow.down.circle").foreground(a.palette.yellow).frame({.width = 14}),
                               detailText(std::to_string(behind) + " newer commit" + (behind == 1 ? "" : "s") +
                                          " on the remote"),
                               Spacer(),
                               Button("Pull", [held, library] { held->pull(library); }).font(Font::system(11))}));
    }
    return VStack({.alignment = HAlign::leading, .spacing = 6}, std::move(rows))
        .padding(Edges::horizontal, 16)
        .padding(Edges::vertical, 10)
        // The half-opaque surface lies over the window's background: over the detail's card, which
        // is drawn in the surface colour itself, the strip would not show.
        .background(Rectangle().fill(a.colors.surface.opacity(0.5)).background(Rectangle().fill(a.colors.windowBackground)));
}

}  // namespace cuebook
