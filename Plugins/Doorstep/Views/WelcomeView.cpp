// The welcome page and its sections, one per step reached.

#include "Views/WelcomeView.h"

#include "Views/Actions.h"
#include "Views/Conversation.h"
#include "Views/Inputs.h"
#include "Views/Palette.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"
#include "Kit/WindowMirrors.h"

#include "UI/Controls.h"
#include "UI/Grid.h"
#include "UI/Menus.h"
#include "UI/Views.h"

#include <limits>

namespace vexo::doorstep {

using namespace ui;

namespace {

// Draws the welcome as a column that grows with the model's step: the intro and the work question
// come first, and each later section joins once its step is reached and then stays. Sections read
// the model's answers, check and grants to choose between controls and recorded answers, and their
// buttons call model actions; nothing here moves the step itself. A change of step, work answer or
// check then schedules a delayed scroll to the bottom, so the newest part comes into view. The
// footer reads the same step for its indicator and ends the welcome from wherever it stands.
constexpr double infinity = std::numeric_limits<double>::infinity();
const Animation change = Animation::easeOut(0.2);

View section(std::vector<View> children) {
    return VStack({.alignment = HAlign::leading, .spacing = 14}, std::move(children));
}

// Returns a copy, so the text stays valid after the model's map changes. An empty result means the
// step is still being asked, which is how the sections decide whether to show controls.
std::optional<std::string> answer(const WelcomeModel& model, Step step) {
    const auto& answers = model.answers.get();
    auto found = answers.find(step);
    return found == answers.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// The caller builds `controls` before this runs, even when an answer exists and they are dropped,
// so building them must have no side effects.
View answerOr(const WelcomeModel& model, Step step, View controls) {
    std::optional<std::string> text = answer(model, step);
    return text ? View(Answer{*text}).id("answer") : std::move(controls);
}

}  // namespace

View WelcomeView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    // The callbacks below run after body() has returned, so they capture this copy instead of
    // `this`. The copy shares the model through its shared_ptr.
    WelcomeView page = *this;
    const Step step = model->step.get();
    // Followed separately from the step because picking Role::other records an answer while the
    // step stays at work. The about field then appears without any step change to react to.
    const std::optional<std::string> workAnswer = answer(*model, Step::work);
    return VStack({.spacing = 0},
                  {WindowDragArea().frame({.height = 52}),
                   ScrollView(column())
                       .scrollPosition(position.binding())
                       .frame({.maxWidth = infinity, .maxHeight = infinity})
                       .onChange<Step>(step, [page](const Step&, const Step& now) {
                           // Every step after work adds a section at the bottom; the work step
                           // itself has nothing further down to scroll to.
                           if (now > Step::work) page.scrollToEnd(stepScrollDelay);
                       })
                       .onChange<std::optional<std::string>>(workAnswer, [page](const auto&, const auto&) {
                           // Roles other than Role::other move the step on, and the handler above
                           // scrolls for them. This one covers the about field opening while the
                           // step is still work.
                           if (page.model->asksAbout()) page.scrollToEnd(stepScrollDelay);
                       })
                       .onChange<ClaudeCheck>(model->claude.get(),
                                              [page](const auto&, const auto&) { page.scrollToEnd(checkScrollDelay); })
                       .onAppear([page] {
                           // The handlers above react to changes, so a page that appears with
                           // progress already made needs its own scroll.
                           if (page.model->step.peek() > Step::work) page.scrollToEnd(stepScrollDelay);
                           // Covers a page that appears at the work step with the about field
                           // open, which the step test above doesn't match.
                           if (page.model->asksAbout()) page.scrollToEnd(stepScrollDelay);
                       }),
                   footer()})
        .frame({.maxWidth = infinity, .maxHeight = infinity})
        .font(Font::system(14))
        .background(Rectangle().fill(theme.colors.card))
        .animation(change, step)
        .animation(change, workAnswer);
}

// The comparisons rely on Step's values being ordered as the page walks them. At Step::claude, for
// example, the column holds the intro, work, projects and check sections, with empty views in the
// places of grants and start.
View WelcomeView::column() const {
    const Step step = model->step.get();
    // The horizontal padding comes after the 640 cap, so the column takes up to 640 + 2 * 32 = 704
    // before the last frame stretches to the full width.
    return VStack({.alignment = HAlign::leading, .spacing = 22},
                  {intro().padding(Edges::top, 40).id("intro"), work().id("work"),
                   step >= Step::projects ? projects().id("projects") : View(),
                   step >= Step::claude ? check().id("claude") : View(),
                   step >= Step::grants ? grants().id("grants") : View(),
                   step >= Step::start ? start().id("start") : View(),
                   Rectangle().fill(Color::clear()).frame({.height = 1}).id("end")})
        .frame({.maxWidth = 640, .alignment = Alignment::leading()})
        .padding(Edges::horizontal, 32)
        .padding(Edges::top, 24)
        .padding(Edges::bottom, 40)
        .frame({.maxWidth = infinity});
}

View WelcomeView::intro() const {
    return section({VEXOGlyph{}, Text("Hey!").font(Font::system(28, FontWeight::semibold)),
                    Said{"I run Claude Code for you as threads: you say what you want, it reads your code, runs commands "
                         "and makes the changes, and you watch it happen here. Let's get you set up; it takes a minute."}});
}

// Shows only the chips until a role is picked, then the answer in their place. For Role::other the
// request for a description follows, with either the field or its outcome, and the reply closes
// the section.
View WelcomeView::work() const {
    std::vector<View> rows{Said{"Which best describes your work?"}};
    std::optional<std::string> picked = answer(*model, Step::work);
    if (!picked) {
        std::vector<std::string> labels;
        for (Role role : allRoles) labels.emplace_back(toString(role));
        // The chips hold the model weakly, so a pick after the model is gone does nothing. They
        // hand back only the label, so toString and roleFromString must agree on each role; text
        // that matches no role is ignored.
        rows.push_back(Chips(labels, [weak = std::weak_ptr<WelcomeModel>(model)](const std::string& text) {
                           auto self = weak.lock();
                           std::optional<Role> role = roleFromString(text);
                           if (self && role) self->choose(*role);
                       }).id("chips"));
        return section(std::move(rows));
    }
    rows.push_back(View(Answer{*picked}).id("answer"));
    if (model->role.get() == Role::other) {
        rows.push_back(Said{std::string(WelcomeModel::askAbout)});
        // The field stays while the model is asking. Afterwards its place is taken by the
        // description, or by the skippedAbout text when there is none.
        if (model->asksAbout()) rows.push_back(View(AboutField{model}).id("about"));
        else rows.push_back(View(Answer{model->about.get().value_or(std::string(WelcomeModel::skippedAbout))}).id("aboutAnswer"));
    }
    // Role::other stays at the work step until the description is given or skipped, so its reply
    // waits for that. With another role the reply appears together with the answer.
    if (model->step.get() > Step::work) rows.push_back(View(Said{model->reply()}).id("reply"));
    return section(std::move(rows));
}

View WelcomeView::projects() const {
    // Lets the button actions capture the shared pointer by value instead of `this`, since they
    // run long after this call.
    std::shared_ptr<WelcomeModel> m = model;
    return section(
        {Said{"Where do you keep your projects? Each pattern names folders that are projects: ~/code/* is every folder "
              "in ~/code. Add one per group if you keep them a level deeper, like ~/repos/oss/* and ~/repos/work/*."},
         answerOr(*model, Step::projects,
                  VStack({.alignment = HAlign::leading, .spacing = 14},
                         {PatternEditor{model},
                          HStack({.spacing = 8},
                                 {View(ChipButton{.title = "Continue", .primary = true, .action = [m] { m->usePatterns(); }})
                                      .disabled(model->patterns().empty()),
                                  ChipButton{.title = "I don't have any yet", .action = [m] { m->skipPatterns(); }}})}))});
}

// The status row stays after the user moves on, but buttons appear only while Step::claude is
// current, so an earlier section can't advance the step a second time.
View WelcomeView::check() const {
    std::shared_ptr<WelcomeModel> m = model;
    const ClaudeCheck claude = model->claude.get();
    const bool current = model->step.get() == Step::claude;
    std::vector<View> rows;
    switch (claude.state) {
    case ClaudeCheck::State::checking:
        // No button is offered in this state: the section waits for the check to settle, and the
        // footer is the way out meanwhile.
        rows.push_back(HStack({.spacing = 8},
                              {ProgressView(ControlSize::small),
                               Text("Checking that Claude Code is installed…").foreground(Color::system(SystemColor::secondaryLabel))}));
        break;
    case ClaudeCheck::State::found:
        rows.push_back(HStack({.alignment = VAlign::firstTextBaseline, .spacing = 8},
                              {Symbol("checkmark.circle.fill").foreground(Color::system(SystemColor::systemGreen)),
                               Said{"Claude Code is installed (" + claude.version + "). Every thread runs it, so you're good."}}));
        if (current) rows.push_back(ChipButton{.title = "Continue", .primary = true, .action = [m] { m->claudeDone(); }});
        break;
    case ClaudeCheck::State::missing:
        rows.push_back(HStack({.alignment = VAlign::firstTextBaseline, .spacing = 8},
                              {Symbol("exclamationmark.triangle.fill").foreground(Color::system(SystemColor::systemYellow)),
                               Said{"Claude Code isn't installed yet, and every thread runs it. Paste this into a terminal, "
                                    "then check again:"}}));
        // Outside the `current` test, so the command can still be copied down after "Continue
        // anyway".
        rows.push_back(View(InstallCommand{model->installCommand()}).id("install"));
        if (current)
            rows.push_back(HStack({.spacing = 8},
                                  {ChipButton{.title = "Check again", .primary = true, .action = [m] { m->checkClaude(); }},
                                   ChipButton{.title = "Continue anyway", .action = [m] { m->claudeDone(); }}}));
        break;
    }
    // Added below the status instead of replacing it, which is why this section doesn't use
    // answerOr. A passed step without a recorded answer just keeps its status.
    if (std::optional<std::string> text = answer(*model, Step::claude)) rows.push_back(View(Answer{*text}).id("answer"));
    return section(std::move(rows));
}

// Builds one row for each grant, then wraps the list in one of two texts depending on whether this
// platform asks for permissions at all.
View WelcomeView::grants() const {
    std::shared_ptr<WelcomeModel> m = model;
    const auto& held = model->grants.get();
    const bool apply = WindowMirrors::grantsApply();
    std::vector<View> list;
    for (MirrorGrant grant : allMirrorGrants) {
        // The divider goes in before each row except the first, so two grants give row, divider,
        // row with no line at either end.
        if (!list.empty()) list.push_back(Divider().padding(Edges::leading, 44));
        auto found = held.find(grant);
        // A grant missing from the map is shown as not held.
        list.push_back(apply ? GrantRow(grant, found != held.end() && found->second) : UnguardedRow(grant));
    }
    if (!apply)
        // Nothing to ask for: the rows say so rather than show a check that never ran.
        return section(
            {Said{"One more thing you might like. Window tabs can show other apps' windows beside your threads, like "
                  "the app you're building. On Linux that needs no permission, so there's nothing to allow."},
             VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(list))
                 .background(RoundedRectangle(14).strokeBorder(labelAt(0.09), 1)),
             answerOr(*model, Step::grants,
                      ChipButton{.title = "Continue", .primary = true, .action = [m] { m->grantsDone("Continue"); }})});
    // Neither button depends on the rows above, so the user can continue without allowing
    // anything. The string given to grantsDone becomes the recorded answer that replaces the
    // buttons.
    return section(
        {Said{"One optional thing. Window tabs can show other apps' windows beside your threads, like the app you're "
              "building. That needs two permissions; allow them now or any time later."},
         VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(list))
             .background(RoundedRectangle(14).strokeBorder(labelAt(0.09), 1)),
         answerOr(*model, Step::grants,
                  HStack({.spacing = 8},
                         {ChipButton{.title = "Continue", .primary = true, .action = [m] { m->grantsDone("Continue"); }},
                          ChipButton{.title = "Not now", .action = [m] { m->grantsDone("Not now"); }}}))});
}

// A card starts a thread with its starter, while the button passes none, leaving a description
// given earlier as the only possible prompt.
View WelcomeView::start() const {
    std::shared_ptr<WelcomeModel> m = model;
    std::vector<Starter> starters = model->starters();
    return section({Said{"You're all set. Try one of these, or start a thread of your own."},
                    // Two columns of equal flexible width, whatever the window's.
                    LazyVGrid({.columns = {.minimum = 10, .maximum = infinity, .spacing = 10, .count = 2}, .spacing = 10},
                              starters.size(),
                              [m, starters](std::size_t index) {
                                  // Refers to the list captured by the grid's closure. The card's
                                  // action copies the starter, because it runs after this call has
                                  // ended.
                                  const Starter& starter = starters[index];
                                  // The title serves as the card's id, so titles must be distinct
                                  // within one role's list.
                                  return View(StarterCard{starter, [m, starter] { m->start(starter); }}).id(starter.title);
                              }),
                    ChipButton{.title = "Start a new thread", .primary = true, .action = [m] { m->start(std::nullopt); }}});
}

// At Step::claude, for example, the capsules before it are 14 wide at 0.75 opacity, its own is 22
// wide at 0.75, and those after it are 14 wide at 0.12.
View WelcomeView::footer() const {
    std::shared_ptr<WelcomeModel> m = model;
    const Step step = model->step.get();
    std::vector<View> capsules;
    for (Step each : allSteps)
        capsules.push_back(Capsule()
                               .fill(labelAt(each <= step ? 0.75 : 0.12))
                               .frame({.width = each == step ? 22.0 : 14.0, .height = 4}));
    // "Skip" and "Done" differ only in their label: both call done(), as does the cancel shortcut.
    // The button lies in its own layer, so its width doesn't push the indicator aside.
    return ZStack({HStack({.spacing = 6}, std::move(capsules)).accessibilityLabel("Step"),
                   HStack({.spacing = 0},
                          {Spacer(), Button(step == Step::start ? "Done" : "Skip", [m] { m->done(); })
                                         .buttonStyle(ButtonStyle::borderless())
                                         .font(Font::system(13))
                                         .foreground(Color::system(SystemColor::secondaryLabel))
                                         .keyboardShortcut(KeyboardShortcut::cancelAction())
                                         .padding(Edges::horizontal, 28)})})
        .frame({.height = 56});
}

// Each call schedules its own scroll and cancels no earlier one, so two changes close together
// give two scrolls to the same edge.
void WelcomeView::scrollToEnd(double delay) const {
    // Captures the position alone, because this view value may be gone when the delay ends.
    MainThread::loop().after(rt::fromSeconds(delay), [position = position] {
        // The end of the content, not an offset worked out for the "end" marker: the front lays
        // the conversation out itself (its text and cards can be taller than measured here) and
        // goes to the end it has; an offset reaches only as far as this side's layout.
        ScrollPosition next = position.get();
        next.scrollTo(ScrollEdge::bottom, Animation::easeOut(0.3));
        // `next` was read when the delay ended, not when the scroll was requested, so movement in
        // between isn't overwritten by an older position.
        position.set(next);
    });
}

}  // namespace vexo::doorstep
