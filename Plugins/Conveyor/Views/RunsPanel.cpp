// The runs panel: header, error note, the followed run's detail and the run rows.

#include "Views/RunsPanel.h"

#include "Model/RunsModel.h"
#include "Views/Durations.h"
#include "Views/JobRow.h"
#include "Views/StateMark.h"
#include "Views/SymbolLabel.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Buttons.h"
#include "Kit/MainThread.h"
#include "Kit/Opening.h"

#include "Base/DateText.h"
#include "UI/ButtonStyle.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <limits>

namespace vexo::conveyor {

using namespace ui;

namespace {

// Turns the model's present values into a view tree and sends clicks back to the model. body()
// locks the weak model, then hands one Appearance and one time down to the free functions that
// build the header, the detail card and the rows. Those functions keep nothing between calls.
// Their button closures outlive them, so they hold the model weakly and a copy of the run they
// concern; a click after the model has gone does nothing. Error and detail are optional blocks,
// while the header and the list of rows are there whenever a repository is in focus.
constexpr double panelFill = std::numeric_limits<double>::infinity();
// The small control height of the detail's buttons.
constexpr double runsPanelButtonHeight = 22;

// The header's button passes no run and the detail's button passes its own; webURL turns either
// into an address. A model that has gone, or no address, ends the click quietly.
void openRunsPage(const std::weak_ptr<RunsModel>& weak, const std::optional<WorkflowRun>& run) {
    std::shared_ptr<RunsModel> model = weak.lock();
    if (!model) return;
    if (std::optional<URL> address = model->webURL(run)) openWithDefaultApplication(*address);
}

// Trigger "push" by the login "ada" reads "push by ada" between the state word and the short SHA;
// without an actor the "by" goes too. The state word is made a std::string first so that + can
// append the rest.
std::string runRowHelp(const WorkflowRun& run) {
    std::string text = std::string(run.state().word()) + " \u00b7 " + run.trigger();
    if (run.actor) text += " by " + run.actor->login;
    return text + " \u00b7 " + run.shortSHA() + "\n" + base::numericDateTime(run.created());
}

// Dropping the line limit and fixing only the vertical size lets a long note wrap to the sidebar's
// width and grow downwards instead of being cut off.
View panelNote(const Appearance& a, std::string text) {
    return Text(std::move(text))
        .font(a.sidebar.panelText.font())
        .foreground(a.colors.secondaryText)
        .lineLimit(std::nullopt)
        .fixedSize(false, true);
}

// Subtitle and update time are each optional, so the shortest header is the title button alone.
// The title is cut in the middle, which keeps the start of the owner and the end of the repository
// name readable.
View panelHeader(const Appearance& a, const std::shared_ptr<RunsModel>& model, std::string title,
                 std::optional<std::string> subtitle) {
    std::weak_ptr<RunsModel> weak = model;
    std::vector<View> items{Button([weak] { openRunsPage(weak, std::nullopt); },
                                   Text(std::move(title)).lineLimit(1).truncationMode(TruncationMode::middle).foreground(a.colors.text))
                                .buttonStyle(ButtonStyle::plain())
                                .help("Open this repository's runs in the browser")};
    if (subtitle) items.push_back(Text(std::move(*subtitle)).lineLimit(1));
    // While lastPoll is empty, the dot and the text after it are left out together. An open run
    // shows "live" in place of the age, which is measured against the main loop's clock and not
    // the tick that the detail and rows use.
    if (std::optional<base::Date> polled = model->lastPoll.get()) {
        items.push_back(Text("\u00b7"));
        items.push_back(Text(model->anyOpen() ? "live"
                                              : "updated " + base::relativeDate(*polled, MainThread::loop().clock().wallNow()))
                            .lineLimit(1));
    }
    // Font and colour set on the row serve the items that set none; the title keeps the text
    // colour given to it inside its button.
    return HStack({.alignment = VAlign::center, .spacing = 4}, std::move(items))
        .font(a.sidebar.panelText.font())
        .foreground(a.colors.secondaryText);
}

// Blocks are stacked in the order they are pushed: heading, buttons, then either a note or the job
// rows. The note is considered only when there are no jobs, so the two never appear together.
View panelRunDetail(const Appearance& a, const std::shared_ptr<RunsModel>& model, const RunDetail& detail,
                    base::Date now) {
    const WorkflowRun& run = detail.run;
    std::weak_ptr<RunsModel> weak = model;
    std::string meta = std::string(run.state().word());
    // A missing duration takes its separator with it, leaving the state word followed directly by
    // the trigger.
    if (std::optional<std::string> duration = elapsed(run.created(), run.completed(), now)) meta += " \u00b7 " + *duration;
    meta += " \u00b7 " + run.trigger() + " \u00b7 " + run.branch() + " " + run.shortSHA();

    std::vector<View> blocks;
    blocks.push_back(HStack({.alignment = VAlign::center, .spacing = 6},
                            {StateMark{run.state(), 13},
                             VStack({.alignment = HAlign::leading, .spacing = 1},
                                    {Text(run.title() + " #" + std::to_string(run.number))
                                         .font(a.type.body.withWeight(FontWeight::semibold).font())
                                         .foreground(a.colors.text),
                                     Text(std::move(meta))
                                         .font(a.sidebar.panelText.font())
                                         .foreground(a.colors.secondaryText)
                                         .monospacedDigit()}),
                             Spacer(0)}));
    // Makes a click closure from a RunsModel method that takes the run. The run is copied into the
    // closure because the detail reference may not last until the click. The brackets around
    // (*runs).*action are required, as a call binds tighter than .* does.
    auto act = [weak, run](void (RunsModel::*action)(const WorkflowRun&)) {
        return [weak, run, action] {
            if (std::shared_ptr<RunsModel> runs = weak.lock()) ((*runs).*action)(run);
        };
    };
    // A narrow sidebar puts the buttons that do not fit on a row of their own, never past the card.
    blocks.push_back(HStack({.alignment = VAlign::center, .spacing = 8, .wraps = true},
                            {Button("Log", act(&RunsModel::openLog)),
                             run.state().isOpen() ? Button("Cancel", act(&RunsModel::cancel))
                                                  : Button("Re-run", act(&RunsModel::rerun)),
                             Button("Open in Browser", [weak, run] { openRunsPage(weak, run); })})
                         .font(a.sidebar.panelText.font())
                         .buttonStyle(VEXOSecondaryButtonStyle(runsPanelButtonHeight, false)));
    // Queued is tested first, so such a run shows its waiting note even if it also has a reason.
    // Any other run without jobs shows its reason, or no note when it has none.
    if (detail.jobs.empty()) {
        if (run.state() == RunState::queued)
            blocks.push_back(panelNote(a, "Waiting for a runner since " + base::shortTime(run.created()) +
                                              ". None of its jobs have started yet."));
        else if (run.reason)
            blocks.push_back(panelNote(a, *run.reason));
    }
    // The job's id, not its position, identifies the row, so a job added before it does not make
    // it pass for another.
    for (const WorkflowJob& job : detail.jobs) blocks.push_back(View(JobRow{job, now}).id(job.id));
    return VStack({.alignment = HAlign::leading, .spacing = 6}, std::move(blocks))
        .padding(10)
        .background(RoundedRectangle(a.radii.small).fill(a.colors.surface));
}

// The whole row is the button's label, and the rectangular content shape makes the gaps and the
// spacer clickable as well as the texts. A run without a duration gets an empty text there, so the
// row keeps the same children.
View panelRunRow(const Appearance& a, const std::shared_ptr<RunsModel>& model, const WorkflowRun& run, bool shown,
                 base::Date now) {
    std::weak_ptr<RunsModel> weak = model;
    View row = Button(
                   [weak, run] {
                       if (std::shared_ptr<RunsModel> runs = weak.lock()) runs->pick(run);
                   },
                   HStack({.alignment = VAlign::center, .spacing = 6},
                          {StateMark{run.state(), 11},
                           Text("#" + std::to_string(run.number)).foreground(a.colors.secondaryText).monospacedDigit(),
                           Text(run.title()).foreground(a.colors.text).lineLimit(1),
                           Text(run.branch()).foreground(a.colors.secondaryText).lineLimit(1), Spacer(4),
                           Text(elapsed(run.created(), run.completed(), now).value_or(""))
                               .foreground(a.colors.secondaryText)
                               .monospacedDigit()})
                       .font(a.sidebar.panelText.font())
                       .padding(Edges::vertical, 2)
                       .contentShape(Rectangle()))
                   .buttonStyle(ButtonStyle::plain());
    // The highlight goes on before the help and the id, so both wrap the finished row whether it
    // is highlighted or not.
    if (shown) row = std::move(row).background(RoundedRectangle(4).fill(a.colors.tabSelectedFill));
    return std::move(row).help(runRowHelp(run)).id(run.id);
}

}  // namespace

// The strong reference is held until the tree is built, because source, error, detail and runs are
// read by reference out of the model. A model that has gone, or a source that is not a repository,
// gives an empty view.
View RunsPanel::body() const {
    std::shared_ptr<RunsModel> model = this->model.lock();
    if (!model) return View();
    const RunsSource& source = model->source.get();
    const RunsSource::Repo* repo = source.as<RunsSource::Repo>();
    if (!repo) return View();
    const Appearance& a = env()[vexoAppearance];
    // Read once, so the followed run's time in the detail card and in its row is measured to the
    // same moment.
    const base::Date now = model->tick.get();
    std::vector<View> blocks;
    blocks.push_back(panelHeader(a, model, repo->repo.fullName(),
                                 repo->branch ? std::optional<std::string>("on " + *repo->branch) : std::nullopt));
    // An error is added above the detail and the rows and does not replace them, so what was
    // loaded earlier stays readable. The ids "error", "detail" and "runs" tell the blocks apart
    // when an optional one comes or goes and shifts the positions.
    if (const std::optional<std::string>& error = model->error.get())
        blocks.push_back(symbolLabel("exclamationmark.triangle", *error)
                             .font(a.sidebar.panelText.font())
                             .foreground(a.colors.warning)
                             .id("error"));
    const std::optional<RunDetail>& detail = model->detail.get();
    if (detail) blocks.push_back(panelRunDetail(a, model, *detail, now).id("detail"));
    std::vector<View> rows;
    // Without a detail no row is highlighted. A followed run that is not among the recent ones
    // still has its card above, just no highlighted row.
    for (const WorkflowRun& run : model->runs.get())
        rows.push_back(panelRunRow(a, model, run, detail && detail->run.id == run.id, now));
    blocks.push_back(VStack({.alignment = HAlign::leading, .spacing = a.sidebar.sectionHeaderSpacing}, std::move(rows)).id("runs"));
    return VStack({.alignment = HAlign::leading, .spacing = 0.6 * a.sidebar.sectionSpacing}, std::move(blocks))
        .frame({.maxWidth = panelFill, .alignment = Alignment::leading()});
}

}  // namespace vexo::conveyor
