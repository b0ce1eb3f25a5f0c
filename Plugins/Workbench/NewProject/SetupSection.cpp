// The setup section and its step list.

#include "NewProject/SetupSection.h"

#include "Hosting/Hosting.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Controls.h"
#include "UI/Shape.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <limits>

namespace vexo::workbench {

using namespace ui;

// Builds the rows of one project's set-up from two maps that the hosting side keeps by project
// path. SetupSection looks its path up in each map separately, so the set-up part and the activity
// part come and go on their own. The set-up part puts the status sentence over a StepList, which
// pairs each step's mark with its text. Nothing is changed here: the buttons pass the path back to
// the hosting side.
View StepList::mark(const SetupStep::State& state) {
    // The closure holds its own copy of the state, so it does not depend on the step list that
    // mark was called from.
    return Lazy([state] {
        const Appearance& a = env()[vexoAppearance];
        if (std::holds_alternative<SetupStep::Running>(state)) return ProgressView(ControlSize::mini);
        if (std::holds_alternative<SetupStep::Done>(state))
            return Symbol("checkmark.circle.fill").foreground(a.palette.green);
        if (std::holds_alternative<SetupStep::Skipped>(state))
            return Symbol("minus.circle").foreground(a.colors.tertiaryText);
        if (std::holds_alternative<SetupStep::Failed>(state)) return Symbol("xmark.circle.fill").foreground(a.palette.red);
        // Waiting has no test of its own; it is what remains once the four states above are ruled
        // out.
        return Circle().stroke(a.colors.tertiaryText, 1).frame({.width = 9, .height = 9});
    });
}

View StepList::body() const {
    const Appearance& a = env()[vexoAppearance];
    std::vector<View> rows;
    for (const SetupStep& step : steps) {
        bool quiet = std::holds_alternative<SetupStep::Waiting>(step.state) ||
                     std::holds_alternative<SetupStep::Skipped>(step.state);
        std::vector<View> text{Text(step.title).foreground(quiet ? a.colors.tertiaryText : a.colors.text)};
        // A failure's reason takes the place of the detail, so a row shows one or the other. The
        // reason may wrap over several lines, while a detail stays on one and loses its middle,
        // keeping both ends readable.
        if (const auto* failed = std::get_if<SetupStep::Failed>(&step.state))
            text.push_back(Text(failed->why).foreground(a.palette.red).textSelection(true).fixedSize(false, true));
        else if (step.detail)
            text.push_back(Text(*step.detail)
                               .foreground(a.colors.tertiaryText)
                               .lineLimit(1)
                               .truncationMode(TruncationMode::middle)
                               .textSelection(true));
        // The fixed width gives the different marks one column, so the titles line up and don't
        // shift when a step changes state.
        rows.push_back(HStack({.alignment = VAlign::firstTextBaseline, .spacing = 8},
                              {mark(step.state).frame({.width = 14}),
                               VStack({.alignment = HAlign::leading, .spacing = 1}, std::move(text))})
                           .id(step.id));
    }
    return VStack({.alignment = HAlign::leading, .spacing = 6}, std::move(rows))
        .font(Font::system(12))
        .padding(12)
        .frame({.maxWidth = std::numeric_limits<double>::infinity(), .alignment = Alignment::leading()})
        .background(RoundedRectangle(8).fill(a.colors.text.opacity(0.04)));
}

// Tests the same two maps that body reads. A new kind of content in body needs its test here too,
// or the section stays hidden when only that content exists.
bool SetupSection::shows(Hosting& hosting, const std::string& path) {
    return hosting.setups.get().contains(path) || hosting.activity.get().contains(path);
}

// A failure is tested first, so it wins over the wording for a hosted project. With a failed step
// titled "Deploy" the sentence starts "Deploy didn't work." The failure's step is followed without
// a test, so it must be set.
std::string SetupSection::status(const HostingSetup& setup) {
    if (std::optional<HostingSetup::Failure> failure = setup.failure())
        return failure->step->title + " didn't work. Everything before it is done, and the folder is ready to work in.";
    if (setup.request.host) return "Making its repo and deploying it. You can start working; nothing here waits on it.";
    return "Making its first commit.";
}

View SetupSection::body() const {
    const Appearance& a = env()[vexoAppearance];
    std::vector<View> items;
    const auto& setups = hosting->setups.get();
    if (auto found = setups.find(path); found != setups.end()) {
        const HostingSetup& setup = found->second;
        items.push_back(Text(status(setup)).font(Font::system(12)).foreground(a.colors.secondaryText).fixedSize(false, true));
        items.push_back(StepList(setup.steps));
        if (!setup.running()) {
            // The buttons outlive this call, so they take copies of the pointer and the path
            // instead of reaching through this section.
            auto client = hosting;
            std::string folder = path;
            items.push_back(HStack({.spacing = 8},
                                   {Button("Try Again", [client, folder] { client->retry(folder); }),
                                    Button("Dismiss", [client, folder] { client->dismissSetup(folder); })
                                        .help("Stop showing this. The project stays as far as it was made.")}));
        }
    }
    const auto& activities = hosting->activity.get();
    if (auto found = activities.find(path); found != activities.end()) {
        const HostingActivity& activity = found->second;
        // Any kind other than working is drawn as a failure, in red and selectable.
        if (activity.kind == HostingActivity::Kind::working)
            items.push_back(HStack({.spacing = 6}, {ProgressView(ControlSize::mini), Text(activity.text)}).font(Font::system(12)));
        else
            items.push_back(Text(activity.text).font(Font::system(12)).foreground(a.palette.red).textSelection(true));
    }
    return VStack({.alignment = HAlign::leading, .spacing = 10}, std::move(items));
}

}  // namespace vexo::workbench
