// The page chrome, its modal card and the rename field.

#include "Home/HomeChrome.h"

#include "Store/ChatStore.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Keyboard.h"
#include "UI/Presentations.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <limits>
#include <string>

namespace vexo::parley {

using namespace ui;

namespace {

// The page draws its content and lays two dialogs over it, both driven by optionals in the store.
// A thread in `renaming` shows the rename field inside a `Modal`; one in `deleting` presents the
// confirmation. Each way of closing sets the optional back to none, which is what takes the dialog
// down, so no separate "is open" flag has to be kept in step.
constexpr double infinity = std::numeric_limits<double>::infinity();

// The rename dialog's content. It is filled with the thread's title when it comes on screen, not
// when the store's thread changes under it; Rename renames the thread the store holds then.
struct RenameField {
    std::shared_ptr<ChatStore> store;
    State<std::string> title{""};
    State<bool> focused{false};

    View body() const {
        const std::shared_ptr<ChatStore> target = store;
        // The callbacks hold a copy of the field; its `State` members share their values with the
        // one on screen, so `save` reads what was typed.
        const RenameField field = *this;
        View heading = Text("Rename Thread").font(Font::system(17, FontWeight::semibold));
        View entry = TextField("Title", title.binding())
                         .frame({.maxWidth = infinity})
                         .focused(focused.binding())
                         .onSubmit([field] { field.save(); });
        View buttons = HStack({
            Spacer(),
            Button("Cancel", [target] { target->renaming.set(std::nullopt); }).keyboardShortcut(KeyboardShortcut::cancelAction()),
            Button("Rename", [field] { field.save(); }).keyboardShortcut(KeyboardShortcut::defaultAction()),
        });
        return VStack({.alignment = HAlign::leading, .spacing = 14}, {std::move(heading), std::move(entry), std::move(buttons)})
            .padding(22)
            .frame({.width = 400})
            .onAppear([field, target] {
                // Filled once, on appearing, so a later change of the store's thread does not
                // overwrite what the user is typing.
                const std::optional<ChatItem> item = target->renaming.peek();
                field.title.set(item ? item->title : std::string());
                field.focused.set(true);
            });
    }

    // The store trims the title and ignores a blank one; the dialog closes either way.
    void save() const {
        // The id is read before `renaming` is cleared below; without a thread there, nothing is
        // renamed.
        if (const std::optional<ChatItem> item = store->renaming.peek()) store->rename(item->id, title.get());
        store->renaming.set(std::nullopt);
    }
};

}  // namespace

View Modal::body() const {
    const Appearance& a = env()[vexoAppearance];
    const Shape shape = RoundedRectangle(18);
    // The content shape makes the whole backdrop take taps, so a press anywhere outside the card
    // dismisses it.
    View backdrop = Rectangle().fill(Color::black().withAlpha(0.18)).contentShape(Rectangle()).onTapGesture(dismiss);
    // An empty `content` function would throw when called, so it is replaced by an empty view. The
    // page below does the same.
    View card = (content ? content() : View())
                    .background(shape.fill(a.colors.card))
                    .overlay(shape.strokeBorder(vexoOpacity(a.colors.separator, 0.6), 1))
                    .shadow(Color::black().withAlpha(0.18), 24, 0, 8)
                    .onExitCommand(dismiss);
    // The card comes second and so lies above the backdrop.
    return ZStack({std::move(backdrop), std::move(card)}).accessibility({.role = Role::sheet});
}

View HomeChrome::body() const {
    const Appearance& a = env()[vexoAppearance];
    const std::shared_ptr<ChatStore> s = store;
    View page = (content ? content() : View())
                    .frame({.maxWidth = infinity, .maxHeight = infinity})
                    .background(Rectangle().fill(a.colors.contentBackground));

    View rename;
    // With no thread to rename, `rename` stays an empty view and the overlay shows nothing.
    if (s->renaming.get())
        rename = View(Modal{.dismiss = [s] { s->renaming.set(std::nullopt); }, .content = [s] { return View(RenameField{.store = s}); }});
    page = std::move(page).overlay(std::move(rename));

    // Any dismissal clears the thread; presenting is the store's to do.
    Binding<bool> deleting([s] { return s->deleting.get().has_value(); },
                           [s](bool shown) {
                               // A request to show is ignored, since the binding has no thread to
                               // put there.
                               if (!shown) s->deleting.set(std::nullopt);
                           });
    return confirmationDialog(std::move(page), std::move(deleting),
                              {.title = "Delete this thread?",
                               .actions = {{.title = "Delete",
                                            .role = ButtonRole::destructive,
                                            .action =
                                                [s] {
                                                    // The thread is looked up when Delete is pressed,
                                                    // and before `deleting` is cleared; afterwards its
                                                    // id would be gone.
                                                    if (const std::optional<ChatItem> item = s->deleting.peek()) s->remove(item->id);
                                                    s->deleting.set(std::nullopt);
                                                }}},
                               .message = "Its session ends and its transcript moves to the Trash."});
}

}  // namespace vexo::parley
