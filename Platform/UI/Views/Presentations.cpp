// Popovers, confirmation dialogs and alerts as layers presented over a view.

#include "UI/Presentations.h"

#include "UI/Font.h"
#include "UI/Keyboard.h"
#include "UI/Shape.h"
#include "UI/ViewNode.h"
#include "UI/Views.h"

#include <limits>
#include <memory>
#include <utility>

namespace vexo::ui {

namespace {

using Flag = std::shared_ptr<const Binding<bool>>;

// The content as the root of a presentation: Escape closes it, and so does dismissing it.
View presented(View content, const Flag& flag, mod::PresentationStyle style) {
    // Holding the flag by shared pointer lets the exit command, the presentation and the layer's
    // closure write one binding, whichever of them outlives the others.
    View closing = std::move(content).onExitCommand([flag] { flag->set(false); });
    // A view's node is held as const and may be shared, so the presentation goes on a copy of it.
    // It is appended last and thus follows the exit command in the modifier list.
    auto node = std::make_shared<ViewNode>(closing.node());
    node->modifiers.emplace_back(mod::Presentation{flag, style});
    return View(std::shared_ptr<const ViewNode>(std::move(node)));
}

// One full-width button of a dialog. Its title doubles as its id, so the button keeps its identity
// between evaluations as long as the title stays the same, and two buttons with one title get the
// same explicit id.
View dialogButton(std::string title, ButtonRole role, std::function<void()> action) {
    const Color text = role == ButtonRole::destructive ? Color::system(SystemColor::systemRed) : Color::system(SystemColor::label);
    // The order of the modifiers matters: the label is first stretched to the width on offer and
    // padded, and the rounded fill then goes behind that whole area. With the background set
    // first, the fill would lie behind the text alone.
    View label = Text(title)
                     .foreground(text)
                     .frame({.maxWidth = std::numeric_limits<double>::infinity()})
                     .padding(Edges::vertical, 5)
                     .background(RoundedRectangle(6).fill(Color::system(SystemColor::quaternaryLabel)));
    // The plain style is set on the button itself, so a button style written to the environment
    // around the dialog does not add its own look to the one built above.
    return Button(std::move(action), std::move(label), role).buttonStyle(ButtonStyle::plain()).id(title);
}

// A dialog's card: the title, the message (when there is one) and the buttons under them.
View dialogCard(const std::string& title, const std::string& message, std::vector<View> buttons) {
    // The frame comes after the padding, so its width of 260 includes it: 20 on both sides leaves
    // 220 for the texts and the buttons. An empty message yields an empty view in place of a blank
    // line of text.
    return VStack({.alignment = HAlign::center, .spacing = 12},
                  {
                      Text(title).font(Font::system(13, FontWeight::bold)).multilineTextAlignment(TextAlignment::center),
                      message.empty() ? View()
                                      : Text(message).font(Font::system(11)).multilineTextAlignment(TextAlignment::center),
                      VStack({.spacing = 6}, std::move(buttons)),
                  })
        .padding(20)
        .frame({.width = 260})
        .background(RoundedRectangle(10).fill(Color::system(SystemColor::windowBackground)))
        .accessibility({.label = title, .role = Role::sheet});
}

}  // namespace

// Lays the content over the bottom of the anchor while the binding is true. The binding is read
// inside the lazy closure, not here, so the layer follows its value at the time the closure runs.
View popover(View anchor, Binding<bool> isPresented, std::function<View()> content) {
    auto flag = std::make_shared<const Binding<bool>>(std::move(isPresented));
    View layer = Lazy([flag, content = std::move(content)] {
        // While closed the layer is an empty view and `content` is not called, so nothing of the
        // popover's content gets built.
        if (!flag->get()) return View();
        View card = content()
                        .background(RoundedRectangle(10).fill(Material::popover))
                        .accessibility({.role = Role::group});
        // The flag that was just read is also the one the exit command and the presentation get,
        // so closing the popover makes the next evaluation return the empty view.
        return presented(std::move(card), flag, mod::PresentationStyle::popover);
    });
    return std::move(anchor).overlay(std::move(layer), Alignment::bottom());
}

// Works like the popover, with a card built from the dialog's title, message and actions. The
// dialog moves into a shared constant, so copies of the closure share one list of actions instead
// of copying it.
View confirmationDialog(View view, Binding<bool> isPresented, ConfirmationDialog dialog) {
    auto flag = std::make_shared<const Binding<bool>>(std::move(isPresented));
    auto shown = std::make_shared<const ConfirmationDialog>(std::move(dialog));
    View layer = Lazy([flag, shown] {
        if (!flag->get()) return View();
        std::vector<View> buttons;
        // The buttons keep the order of the actions, and Cancel follows them. A dialog without
        // actions still has that one button to close it.
        for (const DialogAction& choice : shown->actions)
            buttons.push_back(dialogButton(choice.title, choice.role, [flag, action = choice.action] {
                // An action may be empty, in which case the button just closes the dialog. A given
                // action runs first, while the binding still reads true, and the dialog is closed
                // after it.
                if (action) action();
                flag->set(false);
            }));
        // Cancel runs no action of the dialog; it writes false to the binding, as the exit command
        // does.
        buttons.push_back(dialogButton("Cancel", ButtonRole::cancel, [flag] { flag->set(false); })
                              .keyboardShortcut(KeyboardShortcut::cancelAction()));
        return presented(dialogCard(shown->title, shown->message, std::move(buttons)), flag,
                         mod::PresentationStyle::dialog);
    });
    return std::move(view).overlay(std::move(layer));
}

// An alert is a dialog card with a single OK button that does nothing but close it. The title and
// message move into the closure, which passes them on by reference and so can build the card again
// on a later evaluation.
View alert(View view, Binding<bool> isPresented, std::string title, std::string message) {
    auto flag = std::make_shared<const Binding<bool>>(std::move(isPresented));
    View layer = Lazy([flag, title = std::move(title), message = std::move(message)] {
        if (!flag->get()) return View();
        // OK takes the default action's shortcut, where the Cancel of a confirmation dialog takes
        // the cancel action's. Escape still closes the alert through the exit command that
        // `presented` adds.
        std::vector<View> buttons{dialogButton("OK", ButtonRole::none, [flag] { flag->set(false); })
                                      .keyboardShortcut(KeyboardShortcut::defaultAction())};
        return presented(dialogCard(title, message, std::move(buttons)), flag, mod::PresentationStyle::dialog);
    });
    return std::move(view).overlay(std::move(layer));
}

}  // namespace vexo::ui
