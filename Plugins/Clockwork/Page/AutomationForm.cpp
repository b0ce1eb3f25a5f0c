// The simple automation form: its rows, its pickers, and what confirming does.

#include "Page/AutomationForm.h"

#include "Page/FormComponents.h"
#include "Page/ValueMenu.h"
#include "Sessions/AgentOptions.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Buttons.h"
#include "Kit/Controls.h"
#include "Kit/Dialogs.h"
#include "Kit/PluginScope.h"
#include "Kit/Projects.h"

#include "Base/LocalCalendar.h"
#include "Base/TextCase.h"

#include "UI/DatePicker.h"
#include "UI/Periodic.h"
#include "UI/Shape.h"
#include "UI/Stepper.h"
#include "UI/Views.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace vexo::clockwork {

using namespace ui;

namespace {

// Gives the short name a folder choice shows in the menu. A path with a trailing slash has an
// empty last component, so the parent is asked instead: "/work/app" and "/work/app/" both give
// "app". For "/" both attempts come back empty and the path itself is shown, so a non-empty path
// never ends up with a blank title.
std::string folderTitle(const std::string& path) {
    if (path.empty()) return "Its own folder";
    std::filesystem::path folder(path);
    std::string name = folder.filename().string();
    if (name.empty()) name = folder.parent_path().filename().string();
    return name.empty() ? path : name;
}

}  // namespace

// The draft starts from the defaults for the current view time. The values of an edited automation
// are not read here but in appeared(), once the sheet is on screen.
AutomationForm::AutomationForm(std::shared_ptr<AutomationStore> store, AutomationStore::Editing editing, std::function<void()> close)
    : store(std::move(store)), editing(std::move(editing)), close(std::move(close)), draft(SimpleAutomation::make(viewNow())) {}

// Looks the automation up in the store on each call instead of keeping a copy, so one deleted
// while the sheet is open reads as none from then on. body(), appeared() and save() then all take
// their path for a new automation.
std::optional<Automation> AutomationForm::existing() const {
    return editing.automation ? store->automation(*editing.automation) : std::nullopt;
}

// Only a one-off with no date is changed; a date already picked is kept as it is, and other
// repeats pass through. save() and advanced() both go through here, because the date picker can
// show a default moment that was never written to the draft.
SimpleAutomation AutomationForm::stored(SimpleAutomation draft, Date now) {
    if (draft.repeats == SimpleAutomation::Repeat::once && !draft.once) draft.once = SimpleAutomation::nextTime(draft.minute, now);
    return draft;
}

// The order of the steps is the order of the menu, as a path is kept at its first appearance. With
// /b focused, /b and /c shown and /a hidden, the list is the own folder, /b, /c, /a.
std::vector<std::string> AutomationForm::folders() const {
    std::shared_ptr<ProjectsAccess> projects = store->scope()->projects();
    std::vector<std::string> list;
    auto keep = [&list](const std::string& path) {
        if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
    };
    if (std::optional<std::string> focus = projects->focused()) keep(*focus);
    const std::vector<Project> all = projects->all();
    for (const Project& project : all)
        if (!project.isBase && projects->isShown(project.path)) keep(project.path);
    for (const Project& project : all)
        if (!project.isBase) keep(project.path);
    // The own folder goes in after the projects are gathered, so that it stands first, ahead of
    // the focused project.
    list.insert(list.begin(), "");
    const std::optional<std::string>& chosen = draft.get().folder;
    // A folder picked in the open panel, or stored with the automation, need not be a project.
    // Without this entry the menu would have no choice equal to its current value.
    if (chosen && !chosen->empty() && std::find(list.begin(), list.end(), *chosen) == list.end()) list.push_back(*chosen);
    return list;
}

void AutomationForm::chooseFolder() const {
    OpenPanel panel;
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.prompt = "Choose";
    // The draft is read when the panel answers, not when it opens, so changes made to other fields
    // in the meantime survive. An empty result leaves the folder as it was.
    showOpenPanel(*store->scope(), panel, [draft = draft](std::vector<URL> chosen) {
        if (chosen.empty()) return;
        SimpleAutomation edited = draft.get();
        edited.folder = chosen.front().filePath();
        draft.set(std::move(edited));
    });
}

// Updates the stored automation in place when it still exists and still reads as simple; otherwise
// adds a new one and opens it. Both paths end by closing the sheet.
void AutomationForm::save() const {
    const SimpleAutomation form = draft.get();
    // The same test disables the confirm button in body(); here it keeps blank instructions out of
    // the store however save() is reached.
    if (base::isBlank(form.instructions)) return;
    const Date now = viewNow();
    std::optional<Automation> automation = existing();
    // The old simple form has to be read before apply() writes the new values, since it is what
    // tells a derived name from one the person typed.
    std::optional<SimpleAutomation> old = automation ? SimpleAutomation::read(*automation, now) : std::nullopt;
    if (automation && old) {
        // The name follows the form only while it still equals the title the old form gave. If
        // that title was "Check mail" and the name is the same, new instructions rename the
        // automation; if it had been renamed "Morning", that name stays.
        if (automation->name == old->title()) automation->name = form.title();
        stored(form, now).apply(*automation, now);
        automation->notify = notify.get();
        store->update(std::move(*automation));
    } else {
        Automation added = store->add(stored(form, now), notify.get());
        store->open(added.id);
    }
    if (close) close();
}

// Unlike save(), this does not ask for instructions, so an automation can be started here with the
// text still blank. The Steps mode is stored before the automation is opened, so the detail finds
// it when it first asks for its mode.
void AutomationForm::advanced() const {
    Automation added = store->add(stored(draft.get(), viewNow()), notify.get());
    store->setMode(added.id, DetailMode::steps);
    store->open(added.id);
    if (close) close();
}

// Fills the form once it is shown. An existing automation replaces the whole draft and the level,
// but only if it reads as simple; otherwise the defaults stay. Without an existing automation, the
// focused project becomes the folder, unless the draft already has one. The instructions take the
// keyboard focus in each case.
void AutomationForm::appeared() const {
    const Date now = viewNow();
    std::optional<Automation> automation = existing();
    if (automation) {
        if (std::optional<SimpleAutomation> simple = SimpleAutomation::read(*automation, now)) {
            draft.set(*simple);
            notify.set(automation->notifyLevel());
        }
    } else if (!draft.get().folder) {
        if (std::optional<std::string> focus = store->scope()->projects()->focused()) {
            SimpleAutomation edited = draft.get();
            edited.folder = *focus;
            draft.set(std::move(edited));
        }
    }
    focused.set(true);
}

View AutomationForm::body() const {
    const Appearance& a = env()[vexoAppearance];
    const SimpleAutomation form = draft.get();
    const bool isNew = !existing();
    const Date now = viewNow();
    // Every field binding below except the notification level writes through this helper. It takes
    // the draft as it is at that moment, changes one part and sets the whole value back, so one
    // field's change does not undo another's.
    auto edit = [draft = draft](std::function<void(SimpleAutomation&)> change) {
        SimpleAutomation edited = draft.get();
        change(edited);
        draft.set(std::move(edited));
    };

    Binding<std::string> instructions([draft = draft] { return draft.get().instructions; },
                                      [edit](std::string text) { edit([&](SimpleAutomation& d) { d.instructions = std::move(text); }); });
    // The placeholder lies beneath the editor and ignores hits, so a click on it still lands in
    // the text. It is there only while the instructions are empty.
    View box = ZStack({.alignment = Alignment::topLeading()},
                      {form.instructions.empty() ? Text("What should Claude do?")
                                                       .font(Font::system(14))
                                                       .foreground(a.colors.tertiaryText)
                                                       .padding(Edges::horizontal, 15)
                                                       .padding(Edges::vertical, 12)
                                                       .allowsHitTesting(false)
                                                 : View(),
                       TextEditor(instructions)
                           .font(Font::system(14))
                           .focused(focused.binding())
                           .accessibilityLabel("Instructions")
                           .padding(Edges::horizontal, 10)
                           .padding(Edges::vertical, 12)})
                 .frame({.height = 120})
                 .background(RoundedRectangle(12).strokeBorder(a.colors.text.opacity(0.12), 1));

    std::vector<std::string> repeats;
    for (SimpleAutomation::Repeat repeat : allRepeats) repeats.emplace_back(toString(repeat));
    // The menu works on raw strings, so the choice is converted both ways. A string that names no
    // repeat is ignored and leaves the draft unchanged.
    Binding<std::string> repeat([draft = draft] { return std::string(toString(draft.get().repeats)); },
                                [edit](std::string raw) {
                                    if (auto chosen = fromString<SimpleAutomation::Repeat>(raw))
                                        edit([&](SimpleAutomation& d) { d.repeats = *chosen; });
                                });
    std::vector<View> rows{View(BoxRow("Repeat", [repeats, repeat] {
        return std::vector<View>{View(ValueMenu(repeats, [](const std::string& raw) {
            auto value = fromString<SimpleAutomation::Repeat>(raw);
            return value ? title(*value) : raw;
        }, repeat))};
    }))};
    if (form.repeats == SimpleAutomation::Repeat::weekly) {
        Binding<std::set<std::int64_t>> days([draft = draft] { return draft.get().days; },
                                             [edit](std::set<std::int64_t> chosen) { edit([&](SimpleAutomation& d) { d.days = std::move(chosen); }); });
        rows.push_back(View(BoxRow("On", [days] { return std::vector<View>{View(DayChips(days))}; })));
    }
    if (form.repeats == SimpleAutomation::Repeat::hourly) {
        // An hourly schedule uses only the minute within the hour, while the draft counts minutes
        // from midnight. The double remainder also brings negative values into 0 to 59: 545 (9:05)
        // shows as 5, and -5 as 55. Writing replaces the whole value, so stepping 545 up by one
        // stores 6 and the hour is gone, which shows as 0:06 if the repeat is then changed to
        // daily.
        Binding<std::int64_t> past([draft = draft] { return ((draft.get().minute % 60) + 60) % 60; },
                                   [edit](std::int64_t value) { edit([&](SimpleAutomation& d) { d.minute = std::clamp<std::int64_t>(value, 0, 59); }); });
        char label[8];
        std::snprintf(label, sizeof label, ":%02d", static_cast<int>(((form.minute % 60) + 60) % 60));
        rows.push_back(View(BoxRow("Minutes past the hour", [past, text = std::string(label)] {
            return std::vector<View>{View(Stepper(Text(text), past, {.lower = 0, .upper = 59}))};
        })));
    } else {
        const bool once = form.repeats == SimpleAutomation::Repeat::once;
        // A one-off edits a full date, the other repeats only a time of day. With no date picked
        // yet, the next time of the draft's minute is shown but not written; stored() supplies one
        // on confirming.
        Binding<Date> moment =
            once ? Binding<Date>([draft = draft] {
                                     const SimpleAutomation d = draft.get();
                                     return d.once.value_or(SimpleAutomation::nextTime(d.minute, viewNow()));
                                 },
                                 [edit](Date picked) {
                                     base::LocalTime local = base::LocalZone().at(picked);
                                     // The minute is kept in step with the date, so a later change
                                     // to another repeat keeps the time: a date at 14:30 also
                                     // stores 14 * 60 + 30 = 870.
                                     edit([&](SimpleAutomation& d) {
                                         d.once = picked;
                                         d.minute = local.hour * 60 + local.minute;
                                     });
                                 })
                 : Binding<Date>([draft = draft] {
                                     // The picker needs a full date, so the minute is placed on
                                     // today in the local zone, after being wrapped into one day:
                                     // 1500 becomes 60, or 1:00, and -30 becomes 1410, or 23:30.
                                     // If no date can be made from it, the current time is shown.
                                     const std::int64_t minute = ((draft.get().minute % 1440) + 1440) % 1440;
                                     base::LocalZone zone;
                                     return zone.date(zone.at(viewNow()).day, static_cast<int>(minute / 60), static_cast<int>(minute % 60), 0)
                                         .value_or(viewNow());
                                 },
                                 [edit](Date picked) {
                                     base::LocalTime local = base::LocalZone().at(picked);
                                     // Only the time of day is taken from the picked date; its day
                                     // was just a carrier for the picker.
                                     edit([&](SimpleAutomation& d) { d.minute = local.hour * 60 + local.minute; });
                                 });
        const std::string zone = base::LocalZone().abbreviation(now);
        rows.push_back(View(BoxRow(once ? "At" : "Time", [moment, once, zone, color = a.colors.secondaryText] {
            return std::vector<View>{HStack({.spacing = 6},
                                            {View(DatePicker("", moment,
                                                             once ? DatePickerComponents::dateAndHourAndMinute
                                                                  : DatePickerComponents::hourAndMinute)),
                                             Text(zone).foreground(color)})};
        })));
    }
    // The menu needs a string for every choice, so an empty path stands for no folder in both
    // directions. Writing it resets the optional, so an empty path is not stored as a folder.
    Binding<std::string> folder([draft = draft] { return draft.get().folder.value_or(""); },
                                [edit](std::string path) {
                                    edit([&](SimpleAutomation& d) {
                                        if (path.empty()) d.folder.reset();
                                        else d.folder = path;
                                    });
                                });
    // The choices are worked out with each build of the body, so a folder just chosen in the panel
    // appears in the menu as soon as the draft changes.
    rows.push_back(View(BoxRow("Runs in", [choices = folders(), folder, self = *this, color = a.colors.secondaryText] {
        return std::vector<View>{View(ValueMenu(choices, folderTitle, folder)),
                                 Button([self] { self.chooseFolder(); }, Symbol("folder").foreground(color))
                                     .buttonStyle(ButtonStyle::borderless())
                                     .help("Choose a folder")
                                     .accessibilityLabel("Choose a folder")};
    })));
    std::vector<std::string> models;
    for (const auto& [tag, name] : AgentOptions::models()) models.emplace_back(tag);
    Binding<std::string> model([draft = draft] { return draft.get().model; },
                               [edit](std::string tag) { edit([&](SimpleAutomation& d) { d.model = std::move(tag); }); });
    rows.push_back(View(BoxRow("Model", [models, model] {
        return std::vector<View>{View(ValueMenu(models, [](const std::string& tag) { return AgentOptions::title(AgentOptions::models(), tag); }, model))};
    })));
    std::vector<std::string> levels;
    for (Automation::Notify level : allNotifyLevels) levels.emplace_back(toString(level));
    // The level has its own state because it is not part of the simple draft: save() and
    // advanced() hand it to the store next to the form.
    Binding<std::string> level([notify = notify] { return std::string(toString(notify.get())); },
                               [notify = notify](std::string raw) {
                                   if (auto chosen = fromString<Automation::Notify>(raw)) notify.set(*chosen);
                               });
    rows.push_back(View(BoxRow("Notifications", [levels, level] {
        return std::vector<View>{View(ValueMenu(levels, [](const std::string& raw) {
            auto value = fromString<Automation::Notify>(raw);
            return value ? std::string(title(*value)) : raw;
        }, level))};
    }, false)));

    std::vector<View> buttons;
    // Offered only when there is no existing automation, since advanced() always adds one.
    if (isNew)
        buttons.push_back(Button("Advanced", [self = *this] { self.advanced(); })
                              .buttonStyle(VEXOSecondaryButtonStyle(34, false))
                              .help("Make it in the step editor: triggers, agents, commands, conditions"));
    buttons.push_back(Spacer());
    buttons.push_back(vexoKeyboardShortcut(Button("Cancel", [close = close] { if (close) close(); }).buttonStyle(VEXOSecondaryButtonStyle(34, false)),
                                           KeyboardShortcut::cancelAction()));
    // Command-Return is used, leaving plain Return to the text editor for new lines.
    buttons.push_back(vexoKeyboardShortcut(Button(isNew ? "Create" : "Save", [self = *this] { self.save(); })
                                               .buttonStyle(VEXOPrimaryButtonStyle(34))
                                               .disabled(base::isBlank(form.instructions)),
                                           KeyEquivalent::returnKey(), EventModifiers::command));

    return VStack({.alignment = HAlign::leading, .spacing = 16},
                  {Text(isNew ? "New automation" : "Edit automation").font(Font::system(16, FontWeight::semibold)),
                   std::move(box), View(BoxRows([rows] { return rows; })), HStack({.spacing = 10}, std::move(buttons))})
        .padding(22)
        .frame({.width = 560})
        .foreground(a.colors.text)
        .onAppear([self = *this] { self.appeared(); });
}

}  // namespace vexo::clockwork
