// The composer's controls: the project tab over the box, the attach, permission-mode and model and
// effort menus, the send/stop button and the box's background. The menus change the thread's
// settings, or the defaults of new threads when there is no thread.

#include "Composer/Composer.h"

#include "Chat/Chat.h"
#include "Look/ThreadLook.h"
#include "Store/ChatSettings.h"
#include "Store/ChatStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"

#include "UI/Menus.h"
#include "UI/Views.h"

#include <filesystem>

namespace vexo::parley {

using namespace ui;

namespace {

// A menu item: the title after a check mark when chosen, else after its own symbol (if any).
View composerItem(const std::string& title, std::string_view symbol, bool checked, std::function<void()> action) {
    std::vector<View> label;
    if (checked) label.push_back(Symbol("checkmark"));
    else if (!symbol.empty()) label.push_back(Symbol(std::string(symbol)));
    label.push_back(Text(title));
    // The checked state is also given to assistive technology, where the label is the bare title
    // without the check mark.
    return Button(std::move(action), HStack({.spacing = 6}, std::move(label)))
        .accessibility({.label = title, .role = Role::menuItem, .checked = checked});
}

// Marked as a header and built without a button, so it divides the menu without being a choice.
View composerSectionTitle(const std::string& title) {
    return Text(title).foreground(Color::system(SystemColor::secondaryLabel)).accessibility({.header = true});
}

// The look the menus and the project tab share: a plain button at its ideal size.
View composerMenuStyle(View menu) { return std::move(menu).buttonStyle(ButtonStyle::plain()).fixedSize(); }

}  // namespace

// Built once on first use. The first colour of the pair is for the light appearance, the second
// for the dark one; sendButton draws it as a half-point border.
const Color& Composer::primaryRing() {
    static const Color ring = vexoLightDark(vexoHex("#114200", 0.76), vexoHex("#91ca75", 0.22));
    return ring;
}

const Color& Composer::primaryShadow() {
    static const Color shadow = vexoLightDark(vexoHex("#114200", 0.30), Color::white(0, 0.18));
    return shadow;
}

// Returns a copy. The menus change one field of it and pass the whole back to setSettings, which
// picks its target by the same test, so both always concern the same thread or the same defaults.
ChatSettings Composer::currentSettings() const { return chat ? chat->settings() : store->settings(); }

void Composer::setSettings(const ChatSettings& settings) const {
    if (chat) chat->setSettings(settings);
    else store->setSettings(settings);
}

// Text or an attachment in the box turns the button back to Send even while the agent works, so a
// further message can be sent without stopping it. The thread is tested before it is asked, since
// a new thread has none.
bool Composer::stopState() const { return empty() && chat && chat->isWorking(); }

View Composer::projectTab() const {
    const Appearance& a = env()[vexoAppearance];
    const std::optional<std::string> chosen = folder.get();
    std::string title = "Choose project";
    if (chosen) {
        // The project's name is preferred; a folder for which the store finds no project shows its
        // last component, so "/work/site" reads "site".
        if (std::optional<Project> holder = store->project(chosen)) title = holder->name();
        else title = std::filesystem::path(*chosen).filename().string();
    }
    // The menu actions run later, so they capture the binding and the store themselves and not
    // this composer.
    const Binding<std::optional<std::string>> target = folder;
    const std::shared_ptr<ChatStore> shared = store;
    std::vector<View> items;
    for (const Project& project : store->projects.get()) {
        const std::string path = project.path;
        // A row is checked only when its path equals the chosen folder exactly. A folder that is
        // not itself a listed project's path leaves the project rows unchecked, and "No project"
        // as well, since something is chosen.
        items.push_back(composerItem(project.name(), "", chosen == path, [target, path] { target.set(path); }).id(path));
    }
    // Without projects the divider is left out, so the menu does not begin with a line.
    if (!items.empty()) items.push_back(Divider());
    items.push_back(composerItem("No project", "", !chosen, [target] { target.set(std::nullopt); }));
    items.push_back(Divider());
    // This opens the projects page and leaves the folder of the new thread unchanged.
    items.push_back(composerItem("New Project\u2026", "", false,
                                 [shared] { shared->scope()->pages()->show("projects.projects", "new"); }));
    View label = HStack({.alignment = VAlign::center, .spacing = 5},
                        {
                            Symbol("folder").font(Font::system(11)),
                            Text(title).font(Font::system(a.type.body.size - 0.5)),
                            Symbol("chevron.down").font(Font::system(8, FontWeight::semibold)),
                        })
                     .foreground(a.colors.secondaryText);
    // Of the 14 points under the label, the negative outer padding gives 10 to the overlap with
    // the box, which leaves 4 visible. The two values belong together, and the tab must stay
    // before the box in body's stack.
    return composerMenuStyle(Menu("Project", std::move(label), std::move(items)))
        .padding(EdgeInsets{.top = 6, .leading = 12, .bottom = 14, .trailing = 12})
        // The box drawn after it covers the tab's lowest 10 points, its lower corners among them.
        .background(RoundedRectangle(12).fill(a.colors.controlFill))
        .padding(Edges::leading, 14)
        .padding(Edges::bottom, -10);
}

View Composer::attachMenu() const {
    const Appearance& a = env()[vexoAppearance];
    const Composer self = *this;
    View label = Symbol("plus")
                     .font(Font::system(14))
                     .foreground(a.colors.secondaryText)
                     .frame({.width = 26, .height = 26});
    // The menu has one item, which opens the file panel through attach; the chosen files then
    // arrive by way of append.
    return composerMenuStyle(Menu("Attach", std::move(label),
                                  {composerItem("Attach Files\u2026", "", false, [self] { self.attach(); })}))
        .help("Attach files");
}

View Composer::modeMenu() const {
    const Appearance& a = env()[vexoAppearance];
    const ChatSettings current = currentSettings();
    const Composer self = *this;
    std::vector<View> items;
    for (const ChatSettings::Choice& mode : ChatSettings::modes) {
        const std::string id(mode.id);
        // The id serves three ends: it decides the check mark, identifies the row and is the value
        // stored in the settings.
        items.push_back(composerItem(std::string(mode.title), mode.symbol, id == current.permissionMode, [self, id] {
                            // The settings are fetched again when the item is chosen. Changing the
                            // copy from drawing time would undo a model or effort picked in the
                            // meantime.
                            ChatSettings next = self.currentSettings();
                            next.permissionMode = id;
                            self.setSettings(next);
                        }).id(id));
    }
    // The mode that skips permission prompts gets the warning colour, so it stands out without
    // opening the menu.
    const Color tint = current.permissionMode == "bypassPermissions" ? a.colors.warning : a.colors.secondaryText;
    View label = HStack({.alignment = VAlign::center, .spacing = 4},
                        {
                            Symbol(current.modeSymbol()).font(Font::system(11)),
                            Text(current.modeTitle()).font(Font::system(a.type.body.size - 0.5)),
                            Symbol("chevron.down").font(Font::system(8, FontWeight::semibold)),
                        })
                     .foreground(tint)
                     .padding(Edges::horizontal, 6)
                     .frame({.height = 26});
    return composerMenuStyle(Menu("Permission mode", std::move(label), std::move(items)))
        .help("How Claude asks before it acts");
}

View Composer::modelMenu() const {
    const Appearance& a = env()[vexoAppearance];
    const ChatSettings current = currentSettings();
    const Composer self = *this;
    std::vector<View> items{composerSectionTitle("Model")};
    for (const ChatSettings::Choice& model : ChatSettings::models) {
        const std::string id(model.id);
        // Models and efforts share one list of items, so the row ids carry a prefix; a model and
        // an effort with the same id would otherwise collide. The stored value has no prefix.
        items.push_back(composerItem(std::string(model.title), "", id == current.model, [self, id] {
                            ChatSettings next = self.currentSettings();
                            next.model = id;
                            self.setSettings(next);
                        }).id("model." + id));
    }
    items.push_back(composerSectionTitle("Effort"));
    for (const ChatSettings::Choice& effort : ChatSettings::efforts) {
        const std::string id(effort.id);
        items.push_back(composerItem(std::string(effort.title), "", id == current.effort, [self, id] {
                            // As with the model, only this field changes on a fresh copy, so mode
                            // and model keep their current values.
                            ChatSettings next = self.currentSettings();
                            next.effort = id;
                            self.setSettings(next);
                        }).id("effort." + id));
    }
    // The label joins both titles because this one menu sets both; it comes from the settings read
    // at the top of this function.
    View label = HStack({.alignment = VAlign::center, .spacing = 4},
                        {
                            Text(current.modelTitle() + " " + current.effortTitle())
                                .font(Font::system(a.type.body.size - 0.5)),
                            Symbol("chevron.down").font(Font::system(8, FontWeight::semibold)),
                        })
                     .foreground(a.colors.secondaryText)
                     .padding(Edges::horizontal, 6)
                     .frame({.height = 26});
    return composerMenuStyle(Menu("Model and effort", std::move(label), std::move(items))).help("Model and effort");
}

View Composer::sendButton() const {
    const Appearance& a = env()[vexoAppearance];
    const bool stop = stopState();
    const bool blank = empty();
    // Stop holds only with an empty box, so there are three cases: an idle agent and an empty box
    // give a dim arrow, a working agent and an empty box a lit square, and any content a lit
    // arrow.
    const bool lit = stop || !blank;
    const bool raised = a.thread.sendButtonRaised;
    const Composer self = *this;
    View mark = stop ? View(RoundedRectangle(2).fill(a.colors.onPrimary).frame({.width = 9, .height = 9}))
                     : Symbol("arrow.up").font(Font::system(13, FontWeight::semibold)).foreground(a.colors.onPrimary);
    // An unlit circle fades to 0.5 in the raised style and to 0.3 in the flat one. Ring and shadow
    // need both raised and lit, so an inactive button looks flat in either style.
    View label = ZStack({
                            Circle()
                                .fill(a.colors.primaryFill)
                                .opacity(lit ? 1 : raised ? 0.5 : 0.3)
                                .shadow(raised && lit ? primaryShadow() : Color::clear(), 1, 0, 1),
                            raised && lit ? Circle().strokeBorder(primaryRing(), 0.5) : View(),
                            std::move(mark),
                        })
                     .frame({.width = 28, .height = 28})
                     .contentShape(Circle());
    const std::string title = stop ? "Stop" : "Send";
    // Being blank disables the button only when it is not a stop button, because stopping requires
    // an empty box.
    return Button(
               [self, stop] {
                   // The action follows the value from drawing time, so a press does what the
                   // button showed. The thread can be used without a test here, as stopState is
                   // true only with one. A submit on a box emptied since returns by itself.
                   if (stop) self.chat->interrupt();
                   else self.submit();
               },
               std::move(label))
        .buttonStyle(RaisedPress{raised})
        .disabled(!stop && blank)
        .help(title)
        .accessibilityLabel(title);
}

View Composer::boxBackground() const {
    const Appearance& a = env()[vexoAppearance];
    const double radius = a.thread.composerRadius;
    const Color fill = ThreadLook::composerFill(a);
    // The theme picks one of two styles; both share the radius and the fill.
    if (!a.thread.composerLayeredShadow) {
        // The simple style makes do with a separator-coloured border and one faint shadow.
        return RoundedRectangle(radius)
            .fill(fill)
            .overlay(RoundedRectangle(radius).strokeBorder(a.colors.separator.opacity(0.9), 1))
            .shadow(Color::black().withAlpha(0.04), 6, 0, 2);
    }
    // The layered style stacks three shadows, the last of them cast upward by its negative offset;
    // the second disappears in the dark appearance. The outline is moved half a point outward so
    // that it runs around the fill and not over it, while the inner border shows only in the dark
    // appearance, as its light colour is clear.
    return RoundedRectangle(radius)
        .fill(fill)
        .shadow(Color::black().withAlpha(0.08), 1, 0, 1)
        .shadow(vexoLightDark(Color::black().withAlpha(0.06), Color::clear()), 2, 0, 2)
        .shadow(vexoLightDark(Color::black().withAlpha(0.06), Color::black().withAlpha(0.12)), 3, 0, -3)
        .overlay(RoundedRectangle(radius)
                     .insetBy(-0.5)
                     .stroke(vexoLightDark(Color::black().withAlpha(0.08), Color::black().withAlpha(0.2)), 1))
        .overlay(RoundedRectangle(radius).strokeBorder(vexoLightDark(Color::clear(), Color::white(1, 0.1)), 1));
}

}  // namespace vexo::parley
