// The run detail and its step cards.

#include "Views/RunDetail.h"

#include "Model/CategoryColor.h"
#include "Model/NodeKind.h"
#include "Store/AutomationStore.h"
#include "Views/StateMark.h"

#include "Kit/AppearanceCenter.h"

#include "Base/DateText.h"
#include "Base/Graphemes.h"

#include "UI/Periodic.h"
#include "UI/Scrolling.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <algorithm>
#include <limits>

namespace vexo::clockwork {

using namespace ui;

namespace {

// The switch has no default, so a compiler can warn when a state is added without a word here.
std::string_view statusWord(Run::State state) {
    switch (state) {
    case Run::State::running: return "Running";
    case Run::State::waiting: return "Waiting for you";
    case Run::State::done: return "Done";
    case Run::State::failed: return "Failed";
    }
    // Reached only by a value outside the enum.
    return "";
}

// Fractional and signed: the result is negative when `to` lies before `from`, so a caller that
// needs an offset from zero has to clamp it.
double secondsBetween(Date from, Date to) { return std::chrono::duration<double>(to - from).count(); }

}  // namespace

// Either test alone makes an output long. Both limits are exclusive: exactly 300 characters in 3
// pieces is still short.
bool isLongOutput(std::string_view output) {
    // Counted as characters, so a very long output is never split.
    if (base::graphemeCount(output) > 300) return true;
    // A carriage return before a line feed makes one character with it, which is no line feed.
    std::size_t pieces = 1;
    // The count starts at one because text without a line feed is one piece. "a\nb\nc" has 3
    // pieces and is short; a final line feed opens an empty fourth piece and makes it long.
    for (std::size_t i = 0; i < output.size(); ++i)
        if (output[i] == '\n' && (i == 0 || output[i - 1] != '\r')) ++pieces;
    return pieces > 3;
}

// The state word is fixed when the body runs and only the duration follows the clock, so a change
// of state shows through a new body, not through a tick.
View RunDetail::body() const {
    const Appearance& a = env()[vexoAppearance];
    const double infinity = std::numeric_limits<double>::infinity();
    // The clock holds the run's times alone, not its steps' outputs; its schedule keeps the run's own
    // seconds, so a redraw of the detail leaves the schedule as it was.
    Run times = Run::make(run.id, run.date, run.scheduled);
    // `Run::make` is given only the id, the start and how the run began, so the end has to be
    // copied separately for the clock to know of it.
    times.ended = run.ended;
    View clock = Periodic(run.date, std::chrono::seconds(1),
                          [times, word = std::string(statusWord(run.status())), color = a.colors.secondaryText](Date now) {
                              return Text(word + " \u00b7 " + times.duration(now)).font(Font::system(12)).foreground(color);
                          });
    View header = HStack({.spacing = 8},
                         {View(StateMark(run.status())).font(Font::system(14)),
                          Text(base::abbreviatedDateTimeSeconds(run.date)).font(Font::system(13, FontWeight::semibold)),
                          std::move(clock), Spacer(),
                          Text(run.scheduled ? "On its schedule" : "By hand").font(Font::system(11)).foreground(a.colors.tertiaryText)});
    std::vector<View> cards;
    // `Equatable` lets the card's `operator==` decide whether its body runs again. The id is the
    // step's node, so a card the user opened or folded stays with its step while later steps are
    // appended.
    for (const Run::Step& step : run.steps)
        cards.push_back(Equatable(StepCard(store, run, step, false)).id(step.node.toString()));
    return ScrollView(VStack({.alignment = HAlign::leading, .spacing = 14},
                             {std::move(header),
                              run.steps.empty() ? Text("Starting\u2026").font(Font::system(12)).foreground(a.colors.secondaryText) : View(),
                              VStack({.alignment = HAlign::leading, .spacing = 8}, std::move(cards))})
                          .padding(16)
                          .frame({.maxWidth = infinity, .alignment = Alignment::leading()}));
}

// Builds up to three rows: the title with its buttons, the note, and the output. The facts worked
// out first decide which of them appear and in which form.
View StepCard::body() const {
    const Appearance& a = env()[vexoAppearance];
    const double infinity = std::numeric_limits<double>::infinity();
    // A kind that cannot be parsed is not an error: the card shows a plain square in the secondary
    // color and is not treated as a trigger.
    const std::optional<NodeKind> kind = fromString<NodeKind>(step.kind);
    const bool trigger = kind && category(*kind) == NodeCategory::trigger;
    const bool longOutput = step.output && isLongOutput(*step.output);
    // Until the user chooses, a card is folded only when its step has ended, did not fail and has
    // a long output. A long output is therefore open while its step runs and folds when it
    // finishes well; once set, the user's choice overrides this.
    const bool isOpen = open.get().value_or(!step.ended || step.state == Run::State::failed || !longOutput);
    // 44 puts the note and output under the step's name: the 14 point state mark, 8 of spacing,
    // the 14 point icon and 8 more. Changing one of those widths means changing this too.
    const double inset = compact ? 0 : 44;

    View icon = Symbol(kind ? std::string(symbol(*kind)) : "square")
                    .font(Font::system(11))
                    .foreground(kind ? color(category(*kind), a) : a.colors.secondaryText)
                    .frame({.width = 14});
    // Only the time text redraws each second, not the card around it.
    View time = Periodic(viewNow(), std::chrono::seconds(1),
                         [runStart = runDate, started = step.started, ended = step.ended, trigger, color = a.colors.tertiaryText](Date now) {
                             // A step dated before its run counts as starting at +0 instead of a
                             // negative offset.
                             std::string text = "+" + Run::span(std::max(0.0, secondsBetween(runStart, started)));
                             // Without an end the duration runs up to now and grows with each
                             // tick; with one it stands still. A trigger shows its offset only.
                             if (!trigger) text += " \u00b7 " + Run::span(secondsBetween(started, ended.value_or(now)));
                             return Text(std::move(text)).font(Font::system(11)).foreground(color).lineLimit(1);
                         });
    std::vector<View> title{View(StateMark(step.state)).font(Font::system(12)), std::move(icon),
                            Text(step.name).font(Font::system(12.5, FontWeight::medium)).lineLimit(1), std::move(time),
                            Spacer(0)};
    std::weak_ptr<AutomationStore> weak = store;
    if (step.session) {
        // The closure keeps its own copy of the step and only a weak store, so a press after the
        // store is gone does nothing.
        auto show = [weak, step = step] { if (auto s = weak.lock()) s->openThread(step); };
        if (compact)
            title.push_back(Button(show, Symbol("arrow.up.forward.square")).buttonStyle(ButtonStyle::borderless()).help("Show Session"));
        else
            title.push_back(Button("Show Session", show).font(Font::system(11)));
    }
    // The button stores the opposite of what is shown, not of what is stored, since `open` may be
    // unset. A folded card with `open` unset stores true on the first press.
    if (longOutput)
        title.push_back(Button([open = open, isOpen] { open.set(!isOpen); }, Symbol(isOpen ? "chevron.down" : "chevron.right"))
                            .buttonStyle(ButtonStyle::borderless())
                            .help(isOpen ? "Show less of its output" : "Show all of its output"));

    std::vector<View> rows{HStack({.spacing = 8}, std::move(title))};
    // A note that equals the output is left out, so the same text does not appear twice.
    if (step.note && (!step.output || *step.note != *step.output))
        rows.push_back(Text(*step.note)
                           .font(Font::system(11.5))
                           .foreground(step.state == Run::State::failed ? a.palette.red : a.colors.secondaryText)
                           .textSelection(true)
                           .padding(Edges::leading, inset));
    if (step.output) {
        // The text is built once and moved into whichever form is chosen; the conditional
        // evaluates one branch only, so the two moves never both happen.
        View text = Text(*step.output)
                        .font(Font::system(11, FontWeight::regular, Font::Design::monospaced))
                        .frame({.maxWidth = infinity, .alignment = Alignment::leading()})
                        .padding(8);
        // Open, the whole output can be selected; folded, the text is the button that opens it.
        View block = isOpen ? ScrollView(std::move(text).textSelection(true)).frame({.maxHeight = 260})
                            : Button([open = open] { open.set(true); }, std::move(text).lineLimit(3).contentShape(Rectangle()))
                                  .buttonStyle(ButtonStyle::plain())
                                  .help("Show all of its output");
        rows.push_back(std::move(block)
                           .background(RoundedRectangle(6).fill(a.colors.text.opacity(0.05)))
                           .padding(Edges::leading, inset));
    }
    return VStack({.alignment = HAlign::leading, .spacing = 6}, std::move(rows))
        .padding(10)
        .background(RoundedRectangle(8).fill(a.colors.text.opacity(0.03)))
        .overlay(RoundedRectangle(8).strokeBorder(a.colors.text.opacity(0.07), 1));
}

}  // namespace vexo::clockwork
