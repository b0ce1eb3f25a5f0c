// The composer's state: its draft key, loading and keeping drafts, submitting, attaching through
// the open panel, the signals it follows, and the layout of the box.

#include "Composer/Composer.h"

#include "Chat/Chat.h"
#include "Composer/AttachmentCards.h"
#include "Composer/ComposerEditor.h"
#include "Lead/LeadStore.h"
#include "Store/ChatStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Dialogs.h"
#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "Base/TextCase.h"

#include "UI/Views.h"

#include <algorithm>

namespace vexo::parley {

using namespace ui;

// For picture files with absolute paths, both forms are ones Pending::imagePath finds again:
// @/a/b.png and @"/a/my pic.png". A change here has to keep that pattern in step.
std::string Composer::mention(std::string_view path) {
    if (path.find_first_of(" \t") == std::string_view::npos) return "@" + std::string(path);
    return "@\"" + std::string(path) + "\"";
}

std::string Composer::draftKey() const {
    if (!chat) return std::string(Drafts::newThread);
    // A lead's draft belongs to its project, whichever thread leads it.
    if (std::optional<std::string> project = store->leads->project(chat->id)) return Drafts::lead(*project);
    return Drafts::thread(chat->id);
}

// Whitespace alone counts as empty, while a single attachment is enough to send without text.
bool Composer::empty() const { return base::isBlank(text.get()) && attachments.get().empty(); }

void Composer::load() const {
    const std::string key = draftKey();
    const Draft draft = (*Drafts::shared())[key];
    // Returning early when nothing differs avoids a new revision. The selection is not compared,
    // so a draft that differs only there is not loaded again.
    if (loaded.get() == key && text.get() == draft.text && attachments.get() == draft.attachments) return;
    // The key is recorded before the fields change, because keep writes only while the loaded key
    // equals the current one.
    loaded.set(key);
    text.set(draft.text);
    attachments.set(draft.attachments);
    selection.set(draft.selection);
    // The revision rises when load or submit replaces the text, but not when the editor itself
    // reports typing, so the editor can tell the two apart.
    revision.set(revision.get() + 1);
}

void Composer::keep() const {
    // Before the first load there is no key, and nothing is written then either; otherwise the
    // empty initial fields would overwrite a stored draft.
    const std::optional<std::string> key = loaded.get();
    // While another key is being loaded nothing is written under the wrong one.
    if (!key || *key != draftKey()) return;
    Drafts::shared()->set(Draft{.text = text.get(), .attachments = attachments.get(), .selection = selection.get(),
                                .mode = std::nullopt},
                          *key);
}

void Composer::submit() const {
    if (empty()) return;
    // Text and files are copied out first, because the states are cleared before the message is
    // handed on.
    const std::string message = text.get();
    const std::vector<std::string> files = attachments.get();
    text.set("");
    attachments.set({});
    selection.set(std::nullopt);
    revision.set(revision.get() + 1);
    // Clearing the states does not go through keep, so the stored draft has to be removed here, or
    // the next load would bring the sent text back.
    Drafts::shared()->clear(draftKey());
    // The settings travel in the thread's record or the store's defaults, never with a message.
    if (chat) chat->send(message, files);
    else store->start(message, folder.get(), files);
}

// The search covers paths added in the same call, so duplicates within the argument drop out too:
// a, b plus b, c, c gives a, b, c. Order of arrival is kept.
void Composer::append(const std::vector<std::string>& paths) const {
    std::vector<std::string> list = attachments.get();
    for (const std::string& path : paths)
        if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
    attachments.set(std::move(list));
    keep();
}

void Composer::attach() const {
    OpenPanel panel{.canChooseFiles = true, .canChooseDirectories = true, .allowsMultipleSelection = true,
                    .prompt = "Attach"};
    // The panel starts in the thread's folder, else in the folder chosen for a new thread. With
    // neither, the directory stays unset.
    if (chat && chat->folder.peek()) panel.directory = *chat->folder.peek();
    else if (std::optional<std::string> chosen = folder.get()) panel.directory = *chosen;
    // The callback runs after the user has chosen, when this call is long over, so it holds its
    // own copy of the composer.
    const Composer self = *this;
    showOpenPanel(*store->scope(), std::move(panel), [self](std::vector<URL> chosen) {
        if (chosen.empty()) return;  // cancelled: nothing changes, the focus stays
        std::vector<std::string> paths;
        for (const URL& url : chosen) paths.push_back(url.filePath());
        self.append(paths);
        // Raising the tick returns the keyboard to the editor once the files are attached.
        self.focusTick.set(self.focusTick.get() + 1);
    });
}

// Called from body on each update. The values are read here and travel with the posted closure,
// which compares them with those last acted on, so a repeated update with the same values changes
// nothing.
void Composer::follow() const {
    const std::string key = draftKey();
    const std::int64_t request = store->focusComposer.get();
    const std::int64_t signal = focusSignal;
    const Composer self = *this;
    // Acted on after the update, never during it.
    MainThread::loop().post([self, key, request, signal] {
        if (self.loaded.get() != key) self.load();
        if (self.seenFocusComposer.get() != request) {
            // The first value seen is only recorded. With nothing seen and a request of 3, the
            // composer stores 3 and leaves the focus alone; a later 4 reloads the draft and
            // focuses.
            const bool first = !self.seenFocusComposer.get();
            self.seenFocusComposer.set(request);
            if (!first) {
                // The key may be unchanged while the stored draft is not, so a focus request loads
                // again; load does nothing if text and files already agree.
                self.load();
                self.focusTick.set(self.focusTick.get() + 1);
            }
        }
        // The embedder's signal moves the focus only and leaves the draft as it is.
        if (self.seenFocusSignal.get() != signal) {
            const bool first = !self.seenFocusSignal.get();
            self.seenFocusSignal.set(signal);
            if (!first) self.focusTick.set(self.focusTick.get() + 1);
        }
    });
}

View Composer::body() const {
    follow();
    const bool tab = !chat && showsProjectTab;
    return VStack({.alignment = HAlign::leading, .spacing = 0}, {tab ? projectTab() : View(), box()});
}

View Composer::box() const {
    std::vector<View> rows;
    // An empty view stands in for the missing cards, so the editor keeps its place as the second
    // row when the first file arrives or the last one goes.
    rows.push_back(attachments.get().empty() ? View() : chips());
    rows.push_back(editor());
    rows.push_back(HStack({.alignment = VAlign::center, .spacing = 4},
                          {attachMenu(), modeMenu(), Spacer(6), modelMenu(), sendButton()}));
    return VStack({.alignment = HAlign::leading, .spacing = 6}, std::move(rows))
        .padding(EdgeInsets{.top = 10, .leading = 12, .bottom = 8, .trailing = 12})
        .background(boxBackground());
}

View Composer::chips() const {
    const Composer self = *this;
    // The list is read again when the button is pressed, so the removal applies to the current
    // attachments and not to those present when the row was drawn.
    return AttachmentCards{attachments.get(), [self](const std::string& path) {
                               std::vector<std::string> list = self.attachments.get();
                               std::erase(list, path);
                               self.attachments.set(std::move(list));
                               self.keep();
                           }};
}

View Composer::editor() const {
    const Appearance& a = env()[vexoAppearance];
    const Composer self = *this;
    const Font font = Font::system(a.type.body.size + 1);
    ComposerEditor field{
        .text = Binding<std::string>([self] { return self.text.get(); },
                                     [self](std::string value) {
                                         // The state is set before keep, because keep builds the
                                         // draft from the states. Each edit thus reaches the
                                         // drafts store at once.
                                         self.text.set(std::move(value));
                                         self.keep();
                                     }),
        .revision = revision.get(),
        .selection = Binding<std::optional<Draft::Selection>>([self] { return self.selection.get(); },
                                                              [self](std::optional<Draft::Selection> value) {
                                                                  self.selection.set(value);
                                                                  self.keep();
                                                              }),
        .height = height.binding(),
        .font = font,
        .textColor = a.colors.text,
        .focus = focusTick.get(),
        .focusWhenShown = focusWhenShown,
        .submit = [self] { self.submit(); },
        .recall = [self]() -> std::optional<std::string> { return self.chat ? self.chat->lastSent() : std::nullopt; },
        .cancel =
            [self] {
                // False reports that there was nothing to stop; true is returned only after the
                // agent has been interrupted.
                if (!self.chat || !self.chat->isWorking()) return false;
                self.chat->interrupt();
                return true;
            },
        .attach = [self](std::vector<std::string> paths) { self.append(paths); },
    };
    // The placeholder lies under the field and ignores clicks. Its font is the field's own, so
    // hint and typed text have the same size.
    return ZStack({.alignment = Alignment::topLeading()},
                  {
                      text.get().empty() ? Text(placeholder)
                                               .font(font)
                                               .foreground(a.colors.tertiaryText)
                                               .padding(Edges::horizontal, 5)
                                               .padding(Edges::vertical, 2)
                                               .allowsHitTesting(false)
                                         : View(),
                      View(std::move(field)).frame({.height = height.get()}),
                  })
        .padding(Edges::horizontal, 2);
}

}  // namespace vexo::parley
