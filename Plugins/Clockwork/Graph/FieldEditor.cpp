// The inline field editors of step cards, each writing straight through the store.

#include "Graph/FieldEditor.h"

#include "Feeds/GitHubFeed.h"
#include "Sessions/AgentOptions.h"
#include "Store/AutomationStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"

#include "Base/DateText.h"
#include "Base/LocalCalendar.h"
#include "Base/UserFolders.h"
#include "UI/DatePicker.h"
#include "UI/Menus.h"
#include "UI/Services/Dialogs.h"
#include "UI/Stepper.h"
#include "UI/Views.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>

namespace vexo::clockwork {

using namespace ui;

namespace {

// The well behind text fields and menu labels.
View well(View content, const Appearance& appearance) {
    return std::move(content).background(RoundedRectangle(4).fill(appearance.colors.text.opacity(0.06)));
}

// Takes the wall time from the main loop's clock rather than asking the system directly, so each
// default and fallback here reads the same clock.
Date now() { return MainThread::loop().clock().wallNow(); }

// Today at the minute of the day, as the local clock shows it; now when the clock has no such time.
Date today(std::int64_t minutes) {
    // The day comes from the zone's reading of now, and the minute count is split into hour and
    // minute: 545 gives 545 / 60 = 9 and 545 % 60 = 5, so 9:05 today. A daylight saving change can
    // skip a time of day, which is when the zone has no date to give and the fallback applies.
    // Callers pass 0 to 1439, which keeps the hour within 0 to 23.
    const base::LocalZone zone;
    const base::LocalTime local = zone.at(now());
    return zone.date(local.day, static_cast<int>(minutes / 60), static_cast<int>(minutes % 60), 0).value_or(now());
}

}  // namespace

// Looks in the editor's own copy of the step, not in the store, and returns a copy of the value. A
// caller that takes a pointer into the result, as days() does, has to keep that optional alive
// while using it.
std::optional<Node::Value> FieldEditor::value() const {
    auto found = node.values.find(port.id);
    if (found == node.values.end()) return std::nullopt;
    return found->second;
}

// Works on a fresh automation from the store and takes only the id from the drawn step, so changes
// made to other fields or steps since the card was drawn are kept. Writing the drawn step back
// instead would undo them. An absent value leaves the stored one as it is; it does not clear it.
void FieldEditor::set(std::optional<Node::Value> value) const {
    if (!value) return;
    std::optional<Automation> automation = graph->store().automation(graph->id());
    if (!automation) return;
    Node* step = automation->node(node.id);
    if (!step) return;
    // Replaces a value already under the id, where a plain insert would keep the old one. The step
    // pointer leads into the local automation, so this write has to come before the automation is
    // moved into the store.
    step->values.insert_or_assign(std::string(port.id), std::move(*value));
    graph->store().update(std::move(*automation));
}

Binding<std::string> FieldEditor::text() const {
    // The getter returns the text captured at drawing, while the setter goes through set(). The
    // setter captures the whole editor by value, as the other callbacks here do, so it can run
    // after this editor object is gone and still holds the graph.
    return Binding<std::string>([shown = node.text(port.id)] { return shown; },
                                [editor = *this](std::string text) { editor.set(Node::Value::text(std::move(text))); });
}

std::vector<FieldEditor::Choice> FieldEditor::choices() const {
    // Each entry pairs the tag that is stored with the title that is shown. Tags are compared with
    // the step's text, so changing what toString returns for a test or an event would leave values
    // already stored without a match.
    std::vector<Choice> list;
    auto add = [&](std::span<const AgentOptions::Option> options) {
        for (const auto& [tag, title] : options) list.emplace_back(tag, title);
    };
    switch (port.field) {
    case Node::Field::agent: {
        const std::string current = node.text(port.id);
        for (const AgentInfo& agent : graph->store().agents().get()) list.emplace_back(agent.id, agent.title);
        // An agent that is stored but no longer reported still gets an entry, so the menu can show
        // it checked. It is appended last and carries this exact suffix; choice() recognises it by
        // both, so the two places must change together.
        if (!current.empty() && std::ranges::find(list, current, &Choice::first) == list.end())
            list.emplace_back(current, current + " (not installed)");
        break;
    }
    case Node::Field::test:
        for (Node::Test test : allNodeTests) list.emplace_back(toString(test), name(test));
        break;
    case Node::Field::auth: list = {{"", "None"}, {"github", "GitHub (gh)"}, {"keychain", "Keychain item"}}; break;
    case Node::Field::githubEvent:
        for (GitHubEvent event : allGitHubEvents) list.emplace_back(toString(event), name(event));
        break;
    case Node::Field::model: add(AgentOptions::models()); break;
    case Node::Field::effort: add(AgentOptions::efforts()); break;
    case Node::Field::permission: add(AgentOptions::permissions()); break;
    default: break;
    }
    return list;
}

View FieldEditor::choice(std::vector<Choice> list) const {
    const Appearance& appearance = env()[vexoAppearance];
    const std::string current = node.text(port.id);
    auto chosen = std::ranges::find(list, current, &Choice::first);
    // False when no entry has the current tag, or when the match is the entry choices() appended
    // for a missing agent. With "foo" stored and not reported, the menu item reads "foo (not
    // installed)" but the label stays "foo". Stepping back from the end is fine here because a
    // match was found first, so the list is not empty.
    const bool listed = chosen != list.end() && !(port.field == Node::Field::agent && chosen == list.end() - 1 &&
                                                  chosen->second == current + " (not installed)");
    const std::string title = listed ? chosen->second : current;

    std::vector<View> items;
    for (const auto& [tag, itemTitle] : list)
        items.push_back(CheckedItem(itemTitle, tag == current,
                                    [editor = *this, tag] { editor.set(Node::Value::text(tag)); })
                            .id(tag));
    View label = well(HStack({.alignment = VAlign::center, .spacing = 3},
                             {Text(title).font(Font::system(11)).lineLimit(1),
                              Symbol("chevron.up.chevron.down").font(Font::system(7, FontWeight::semibold))})
                          .padding(Edges::horizontal, 6)
                          .frame({.height = 18})
                          .contentShape(Rectangle()),
                      appearance);
    View menu = Menu(std::string(port.name), std::move(label), std::move(items)).buttonStyle(ButtonStyle::plain()).fixedSize();
    if (port.field == Node::Field::auth)
        menu = std::move(menu).help("A bearer token: your gh sign-in's, or a password item in your Keychain named for the URL's host");
    return HStack({.spacing = 0}, {std::move(menu), Spacer(0)});
}

// The panel answers later through the callback, which is why the callback owns a copy of the
// editor. An empty answer changes nothing, and otherwise the first path is stored in full.
void FieldEditor::choose() const {
    OpenPanel panel;
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.prompt = "Choose";
    const std::string current = node.text(port.id);
    // The stored path may begin with a tilde, since the text field in folder() shows the home
    // folder abbreviated and stores what is typed unchanged. The file system does not resolve a
    // tilde, so it is expanded first.
    if (!current.empty()) panel.directory = std::filesystem::path(base::expandingTilde(current));
    Dialogs::shared().open(std::move(panel), [editor = *this](std::vector<std::filesystem::path> chosen) {
        if (chosen.empty()) return;
        editor.set(Node::Value::text(chosen.front().string()));
    });
}

View FieldEditor::days() const {
    const auto& c = env()[vexoAppearance].colors;
    // A missing value and a value of another type both count as no days chosen. The set is copied
    // out before the lambda returns, because the pointer leads into the local optional.
    const Node::Value::Days chosen = [&] {
        std::optional<Node::Value> stored = value();
        const Node::Value::Days* days = stored ? stored->asDays() : nullptr;
        return days ? *days : Node::Value::Days{};
    }();
    const std::array<std::string, 7> symbols = base::veryShortWeekdaySymbols();
    const std::array<std::string, 7> names = base::weekdaySymbols();
    std::vector<View> chips;
    // The week order decides only where a chip stands. Day numbers run from 1 to 7 and the name
    // arrays from 0 to 6, so day 1 takes entry 0 wherever it is shown.
    for (int day : Automation::weekOrder()) {
        const bool on = chosen.contains(day);
        const auto index = static_cast<std::size_t>(day - 1);
        chips.push_back(Button(
                            [editor = *this, chosen, day] {
                                // Toggles the day in a copy of the set as drawn. Erasing returns 0
                                // when the day was absent, and then it is inserted: from {2, 4},
                                // clicking 4 stores {2} and clicking 3 stores {2, 3, 4}.
                                Node::Value::Days next = chosen;
                                if (!next.erase(day)) next.insert(day);
                                editor.set(Node::Value::days(std::move(next)));
                            },
                            Text(symbols[index])
                                .font(Font::system(10, FontWeight::medium))
                                .foreground(on ? c.textOnFill : c.secondaryText)
                                .frame({.width = 18, .height = 18})
                                .background(Circle().fill(on ? c.accent : c.text.opacity(0.06))))
                            .buttonStyle(ButtonStyle::plain())
                            .help(names[index])
                            .accessibility({.label = names[index], .selected = on})
                            .id(std::int64_t{day}));
    }
    return HStack({.alignment = VAlign::center, .spacing = 2}, std::move(chips));
}

View FieldEditor::folder() const {
    const Appearance& appearance = env()[vexoAppearance];
    std::vector<View> items;
    const std::vector<std::string>& projects = graph->store().projects().get();
    // The title is just the last path component, which two projects can share, so the full path
    // serves as both the item's id and the stored value.
    for (const std::string& path : projects)
        items.push_back(Button(std::filesystem::path(path).filename().string(),
                               [editor = *this, path] { editor.set(Node::Value::text(path)); })
                            .id(path));
    if (!projects.empty()) items.push_back(Divider());
    items.push_back(Button("Choose Folder…", [editor = *this] { editor.choose(); }));

    // Only the display is abbreviated. Typed text is stored as entered, so both full paths and
    // paths starting with a tilde occur in the store.
    Binding<std::string> path([shown = base::abbreviatingHome(node.text(port.id))] { return shown; },
                              [editor = *this](std::string typed) { editor.set(Node::Value::text(std::move(typed))); });
    return HStack({.alignment = VAlign::center, .spacing = 4},
                  {well(TextField("Path", path)
                            .font(Font::system(11))
                            .padding(Edges::horizontal, 5)
                            .frame({.height = 18, .minWidth = 0, .maxWidth = infinity}),
                        appearance),
                   Menu("Folder", Symbol("folder"), std::move(items)).buttonStyle(ButtonStyle::borderless()).fixedSize()});
}

// The limits apply to what is written, not to what is shown: with 1 to 1440, a step to 1441 stores
// 1440. Callers build the label from the same number, since each field has its own unit or format.
View FieldEditor::stepper(std::int64_t shown, std::int64_t lower, std::int64_t upper, std::string label) const {
    Binding<std::int64_t> number([shown] { return shown; },
                                 [editor = *this, lower, upper](std::int64_t next) {
                                     editor.set(Node::Value::number(std::clamp(next, lower, upper)));
                                 });
    return HStack({.spacing = 0},
                  {Stepper(Text(std::move(label)).font(Font::system(11)), number, {lower, upper, 1}), Spacer(0)});
}

View FieldEditor::body() const {
    const Appearance& appearance = env()[vexoAppearance];
    switch (port.field) {
    case Node::Field::none: return View();
    case Node::Field::line:
        return well(TextField(std::string(port.name), text())
                        .font(Font::system(11, FontWeight::regular, Font::Design::monospaced))
                        .padding(Edges::horizontal, 5)
                        .frame({.height = 18, .minWidth = 0, .maxWidth = infinity}),
                    appearance);
    case Node::Field::lines:
        return well(TextEditor(text()).font(Font::system(11)).padding(2).frame({.height = 68}), appearance);
    case Node::Field::date: {
        std::optional<Node::Value> stored = value();
        // Without a stored date the picker shows the current time, but nothing is stored until a
        // date is picked.
        const Date shown = stored && stored->asDate() ? *stored->asDate() : now();
        Binding<Date> picked([shown] { return shown; },
                             [editor = *this](Date date) { editor.set(Node::Value::date(date)); });
        return HStack({.spacing = 0},
                      {DatePicker(std::string(port.name), picked, DatePickerComponents::dateAndHourAndMinute), Spacer(0)});
    }
    case Node::Field::time: {
        // The time is stored as minutes since midnight, with 540 (9:00) shown when there is none.
        // Clamping to 1439 (23:59) keeps today() from being asked for hour 24 or later.
        const std::int64_t minutes = std::clamp<std::int64_t>(node.number(port.id, 540), 0, 1439);
        Binding<Date> picked([shown = today(minutes)] { return shown; },
                             [editor = *this](Date date) {
                                 // Only the local hour and minute survive; the picker's day is
                                 // dropped. Picking 14:35 stores 14 * 60 + 35 = 875, which today()
                                 // turns back into 14:35.
                                 const base::LocalTime local = base::LocalZone().at(date);
                                 editor.set(Node::Value::number(local.hour * 60 + local.minute));
                             });
        return HStack({.spacing = 0}, {DatePicker(std::string(port.name), picked, DatePickerComponents::hourAndMinute), Spacer(0)});
    }
    case Node::Field::days: return days();
    case Node::Field::count: {
        const std::int64_t shown = node.number(port.id, 0);
        return stepper(shown, 1, 3650, std::to_string(shown) + " days");
    }
    case Node::Field::minutes: {
        const std::int64_t shown = node.number(port.id, 10);
        return stepper(shown, 1, 1440, std::to_string(shown) + " min");
    }
    case Node::Field::minute: {
        const std::int64_t shown = node.number(port.id, 0);
        char label[32];
        // Pads to two digits, so 5 shows as ":05". The buffer holds the longest 64-bit number with
        // its colon and terminator.
        std::snprintf(label, sizeof label, ":%02" PRId64, shown);
        return stepper(shown, 0, 59, label);
    }
    case Node::Field::folder: return folder();
    // These fields differ only in their lists, so one menu serves them all; a field added here
    // also needs a case in choices(), which otherwise returns an empty list.
    case Node::Field::agent:
    case Node::Field::test:
    case Node::Field::auth:
    case Node::Field::githubEvent:
    case Node::Field::model:
    case Node::Field::effort:
    case Node::Field::permission: return choice(choices());
    }
    return View();
}

}  // namespace vexo::clockwork
