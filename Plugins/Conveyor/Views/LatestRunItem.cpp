// The latest-run status item: its row, label, tooltip and click.

#include "Views/LatestRunItem.h"

#include "Model/RunsModel.h"
#include "Views/Durations.h"
#include "Views/StateMark.h"

#include "Kit/AppearanceCenter.h"

#include "UI/ButtonStyle.h"
#include "UI/Controls.h"
#include "UI/Views.h"

namespace vexo::conveyor {

using namespace ui;

namespace {

// Turns the model's state into one status bar button. The body locks its weak model, gives an
// empty view without a repository or a sign-in, and otherwise picks one of three rows: the newest
// run, no runs, or still loading. The helpers build label and tooltip from plain values.
std::string latestRunLabel(const WorkflowRun& run, base::Date now) {
    std::string text = run.title() + " #" + std::to_string(run.number) + " \u00b7 " + std::string(run.state().word());
    // A run titled Build, number 7, that took 187 seconds ends in "3m 7s"; without a start date
    // the label stops after the state word.
    if (std::optional<std::string> duration = elapsed(run.created(), run.completed(), now)) text += " " + *duration;
    return text;
}

std::string latestRunHelp(const ForgelyRepo& repo, const std::optional<WorkflowRun>& run) {
    if (!run) return repo.fullName() + ": no workflow runs yet";
    return repo.fullName() + " \u00b7 " + run->title() + " #" + std::to_string(run->number) + " on " + run->branch() +
           " (" + run->shortSHA() + "), " + run->trigger() + "\nClick to follow its log";
}

}  // namespace

View LatestRunItem::body() const {
    // The local hides the member of the same name, hence the `this->`.
    std::shared_ptr<RunsModel> model = this->model.lock();
    if (!model) return View();
    std::optional<ForgelyRepo> repo = model->repo();
    if (!repo || !model->signedIn()) return View();
    const Appearance& a = env()[vexoAppearance];
    std::optional<WorkflowRun> latest = model->latest();
    std::vector<View> row;
    if (latest) {
        // The time is measured to the model's tick, which the polling loop moves each second while
        // a run is open, so the item needs no timer of its own.
        row = {StateMark{latest->state(), 10}, Text(latestRunLabel(*latest, model->tick.get())).monospacedDigit()};
    } else if (model->loaded.get()) {
        row = {Symbol("circle.dashed"), Text("No runs")};
    } else {
        row = {ProgressView(ControlSize::mini), Text("Runs")};
    }
    auto follow = [weak = this->model] {
        std::shared_ptr<RunsModel> runs = weak.lock();
        if (!runs) return;
        // Asked again at the click, so it opens the run that is newest then, not the one drawn.
        if (std::optional<WorkflowRun> newest = runs->latest()) runs->openLog(*newest);
    };
    return Button(std::move(follow), HStack({.alignment = VAlign::center, .spacing = 4}, std::move(row))
                                         .font(a.type.statusBar.font())
                                         .foreground(a.colors.secondaryText)
                                         .contentShape(Rectangle()))
        .buttonStyle(ButtonStyle::plain())
        .help(latestRunHelp(*repo, latest));
}

}  // namespace vexo::conveyor
