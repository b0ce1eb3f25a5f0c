// The overview's instructions, schedule rows and run lines.

#include "Page/Overview.h"

#include "Page/FormComponents.h"
#include "Sessions/AgentOptions.h"
#include "Store/AutomationStore.h"
#include "Views/StateMark.h"

#include "Kit/AppearanceCenter.h"

#include "Base/TextCase.h"
#include "Base/UserFolders.h"

#include "UI/Menus.h"
#include "UI/Periodic.h"
#include "UI/Scrolling.h"
#include "UI/Shape.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <limits>

namespace vexo::clockwork {

using namespace ui;

namespace {

// Shows a simple automation's instructions, schedule and runs, and writes typed instructions back
// to the store. Overview::body() works from the automation and simple form it was built with,
// while runs and runners come from the store. Typing sets the view's own text first and then goes
// through write(), which may decline to store it. Each listed run becomes a RunLine, which takes
// its second line from runDetailLine() and opens a thread through the store.
std::string modelText(const SimpleAutomation& simple) {
    std::string text = AgentOptions::title(AgentOptions::models(), simple.model);
    if (!simple.effort.empty()) text += " \u00b7 " + AgentOptions::title(AgentOptions::efforts(), simple.effort);
    return text + " \u00b7 " + AgentOptions::title(AgentOptions::permissions(), simple.permission);
}

std::string_view stateWord(Run::State state) {
    switch (state) {
    case Run::State::running: return "Running";
    case Run::State::waiting: return "Waiting for you";
    case Run::State::done: return "Finished";
    case Run::State::failed: return "Failed";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

}  // namespace

void Overview::write(AutomationStore& store, const Automation& automation, const SimpleAutomation& simple,
                     const std::string& text, Date now) {
    if (text == simple.instructions || base::isBlank(text)) return;
    // The edit is laid over the automation as the store has it now, not over the copy the view was
    // drawn with, so whatever apply() leaves alone keeps its present value.
    std::optional<Automation> current = store.automation(automation.id);
    if (!current) return;
    // This must compare with the title of the old instructions, before they are replaced. A name
    // that equals it was following the text and gets the new title; a name the person chose stays.
    if (current->name == simple.title()) current->name = SimpleAutomation::title(text);
    SimpleAutomation edited = simple;
    edited.instructions = text;
    edited.apply(*current, now);
    store.update(std::move(*current));
}

std::optional<std::string> runDetailLine(const Run& run) {
    std::optional<std::string> text;
    // The thread's output wins over the last step's note. An output that is present but holds only
    // line breaks yields nothing; the note is not tried then.
    if (auto thread = AutomationStore::thread(run); thread && thread->output) text = thread->output;
    else if (!run.steps.empty() && run.steps.back().note) text = run.steps.back().note;
    if (!text) return std::nullopt;
    // Line feed, vertical tab, form feed, carriage return, next line, line and paragraph separators.
    static const std::vector<std::string_view> breaks{"\n", "\v", "\f", "\r", "\u0085", "\u2028", "\u2029"};
    // Takes the text before the earliest break, or drops that break if the text starts with it.
    // For "\r\n\nDone\nBye" three passes remove one break each, and the fourth finds the next
    // break at 4 and returns "Done".
    std::string_view rest = *text;
    while (!rest.empty()) {
        // The width differs by mark, as some take several bytes. It stays 0 only when no break is
        // found; then end is the whole non-empty rest and the function returns, so each further
        // pass shortens the rest.
        std::size_t end = rest.size(), width = 0;
        for (std::string_view mark : breaks)
            if (auto at = rest.find(mark); at != std::string_view::npos && at < end) end = at, width = mark.size();
        if (end > 0) return std::string(rest.substr(0, end));
        rest.remove_prefix(width);
    }
    return std::nullopt;
}

View Overview::body() const {
    const Appearance& a = env()[vexoAppearance];
    const double infinity = std::numeric_limits<double>::infinity();
    const Date now = viewNow();
    std::weak_ptr<AutomationStore> weak = store;

    // The editor's text is the view's own; each change the person makes is written through.
    Binding<std::string> text([instructions = instructions] { return instructions.get(); },
                              [instructions = instructions, weak, automation = automation, simple = simple](std::string typed) {
                                  // The editor's text is set even when write() ignores it. The
                                  // person can therefore empty the field while the store keeps the
                                  // last text that was not blank.
                                  instructions.set(typed);
                                  if (auto s = weak.lock()) write(*s, automation, simple, typed, viewNow());
                              });
    // The stored instructions are loaded when the editor appears, not on each redraw, so a redraw
    // while typing does not put older text back.
    View editor = TextEditor(text)
                      .font(Font::system(14))
                      .accessibilityLabel("Instructions")
                      .padding(10)
                      .frame({.minHeight = 110})
                      .background(boxOutline())
                      .onAppear([instructions = instructions, loaded = simple.instructions] { instructions.set(loaded); });

    const std::optional<Date> due = automation.due();
    // Being paused is checked first, so a paused automation does not announce a time even if due()
    // gives one.
    std::string next = !automation.enabled ? "Paused" : due ? SimpleAutomation::when(*due, now) : "None";
    std::string folder = simple.folder && !simple.folder->empty() ? base::abbreviatingHome(*simple.folder) : "Its own folder";
    // The rows are built later, when the box calls this function, so it captures its values by
    // copy. The last row turns its divider off.
    View schedule = BoxRows([simple = simple, next, folder, level = automation.notifyLevel(), now] {
        return std::vector<View>{
            BoxRow("Repeats", [text = simple.summary(now)] { return std::vector<View>{Text(text)}; }),
            BoxRow("Next run", [next] { return std::vector<View>{Text(next)}; }),
            BoxRow("Runs in", [folder] { return std::vector<View>{Text(folder).lineLimit(1).truncationMode(TruncationMode::middle)}; }),
            BoxRow("Model", [text = modelText(simple)] { return std::vector<View>{Text(text)}; }),
            BoxRow("Notifications", [level] { return std::vector<View>{Text(std::string(title(level)))}; }, false),
        };
    });

    // The live run first, then the stored runs newest first, without the live one's id.
    std::vector<Run> listed;
    const auto& runners = store->runners().get();
    // The live run's record comes from its runner, and only while that is running, so a finished
    // runner does not stand in for the stored run.
    if (auto runner = runners.find(automation.id); runner != runners.end() && runner->second->running())
        listed.push_back(runner->second->record());
    const auto& allRuns = store->runs().get();
    // The store may already hold the live run too. With L live and A, B, L stored oldest first,
    // the result is L, B, A. Without a live run the newest stored run becomes the front, and the
    // older ones are compared with it.
    if (auto found = allRuns.find(automation.id); found != allRuns.end())
        for (auto run = found->second.rbegin(); run != found->second.rend(); ++run)
            if (listed.empty() || run->id != listed.front().id) listed.push_back(*run);
    View runs;
    if (listed.empty()) {
        // An enabled automation with no due time reads "No runs yet. The first is not scheduled.";
        // a paused one gets only the first sentence.
        std::string line = automation.enabled
                               ? "No runs yet. The first is " + (due ? SimpleAutomation::when(*due, now) : std::string("not scheduled")) + "."
                               : std::string("No runs yet.");
        runs = Text(std::move(line))
                   .font(Font::system(13))
                   .foreground(a.colors.secondaryText)
                   .frame({.maxWidth = infinity, .minHeight = 60})
                   .background(boxOutline());
    } else {
        std::vector<View> lines;
        for (std::size_t i = 0; i < listed.size(); ++i)
            lines.push_back(View(RunLine{store, listed[i], i + 1 == listed.size()}).id(listed[i].id.toString()));
        runs = VStack({.spacing = 0}, std::move(lines)).background(boxOutline());
    }

    auto section = [](std::string name, View content) {
        return VStack({.alignment = HAlign::leading, .spacing = 8}, {View(SectionTitle(std::move(name))), std::move(content)});
    };
    // The inner frame caps the column at 720 for readable lines; the outer one fills the width and
    // keeps that column at the leading edge.
    return ScrollView(VStack({.alignment = HAlign::leading, .spacing = 22},
                             {section("Instructions", std::move(editor)), section("Schedule", std::move(schedule)),
                              section("Runs", std::move(runs))})
                          .frame({.maxWidth = 720, .alignment = Alignment::leading()})
                          .padding(Edges::horizontal, 36)
                          .padding(Edges::vertical, 24)
                          .frame({.maxWidth = infinity, .alignment = Alignment::leading()}));
}

View RunLine::body() const {
    const Appearance& a = env()[vexoAppearance];
    // This optional decides whether the line acts as a link: without a thread there is no chevron,
    // hover tint or help, and the button is disabled.
    const std::optional<Run::Step> thread = AutomationStore::thread(run);
    const Run::State state = run.status();
    std::vector<View> when{Text(SimpleAutomation::when(run.date, viewNow())).font(Font::system(13, FontWeight::medium))};
    // Only runs that the schedule did not start carry this tag.
    if (!run.scheduled) when.push_back(Text("Run now").font(Font::system(11)).foreground(a.colors.tertiaryText));
    std::vector<View> texts{HStack({.spacing = 6}, std::move(when))};
    if (std::optional<std::string> line = runDetailLine(run))
        texts.push_back(Text(*line).font(Font::system(12)).foreground(a.colors.secondaryText).lineLimit(1));
    View label = HStack({.spacing = 10},
                        {View(StateMark(state)).font(Font::system(12)),
                         VStack({.alignment = HAlign::leading, .spacing = 2}, std::move(texts)), Spacer(),
                         Text(std::string(stateWord(state))).font(Font::system(12)).foreground(a.colors.secondaryText).fixedSize(),
                         thread ? Symbol("chevron.right").font(Font::system(10, FontWeight::semibold)).foreground(a.colors.tertiaryText)
                                : View()})
                     .padding(Edges::horizontal, 16)
                     .frame({.minHeight = 52})
                     .background(Rectangle().fill(a.colors.text.opacity(hovering.get() && thread ? 0.03 : 0)))
                     .contentShape(Rectangle());
    std::weak_ptr<AutomationStore> weak = store;
    // The step is captured by value, so a click opens the thread this line was drawn for.
    View button = Button([weak, thread] {
                             auto s = weak.lock();
                             if (s && thread) s->openThread(*thread);
                         },
                         std::move(label))
                      .buttonStyle(ButtonStyle::plain())
                      .disabled(!thread)
                      .onHover([hovering = hovering](bool inside) { hovering.set(inside); });
    if (thread) button = std::move(button).help("Open this run's thread");
    return VStack({.spacing = 0}, {std::move(button), last ? View() : Divider().opacity(0.6).padding(Edges::leading, 16)});
}

}  // namespace vexo::clockwork
