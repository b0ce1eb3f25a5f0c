// The install command, grant rows, starter cards and the window drag strip.

#include "Views/Actions.h"

#include "Views/Palette.h"

#include "Kit/Pasteboard.h"
#include "Kit/WindowMirrors.h"

#include "UI/Views.h"

#include <limits>

namespace vexo::doorstep {

using namespace ui;

// Builds the welcome's small action views and connects each to its effect. The install command
// goes to the pasteboard, a grant row asks for its permission, a starter card runs the action it
// was given, and the drag strip passes presses to the native window. The rows keep no state and
// draw what their arguments say, while the command and the card each hold one flag for their look.
// Closures capture what they need by value, since they run after body() has returned.
View InstallCommand::body() const {
    return HStack({Text(command).font(Font::system(12, FontWeight::regular, Font::Design::monospaced)).lineLimit(1).textSelection(true),
                   Spacer(),
                   Button(copied.get() ? "Copied" : "Copy",
                          [command = command, copied = copied] {
                              // Nothing here sets `copied` back, so the label stays "Copied" for
                              // as long as this state lives, and a further click copies again.
                              copyText(command);
                              copied.set(true);
                          })
                       .buttonStyle(ButtonStyle::borderless())})
        .padding(Edges::horizontal, 14)
        .frame({.minHeight = 40})
        .background(RoundedRectangle(10).fill(labelAt(0.04)));
}

// `on` decides both ends of the row: a green check with "Allowed", or the grant's own symbol with
// a button. Any grant other than screenRecording gets the wording about clicks and keys.
View GrantRow(MirrorGrant grant, bool on) {
    const bool screen = grant == MirrorGrant::screenRecording;
    View icon = on ? Symbol("checkmark.circle.fill").foreground(Color::system(SystemColor::systemGreen))
                   : Symbol(screen ? "macwindow.on.rectangle" : "cursorarrow.click").foreground(secondaryLabel());
    // The click only sends the request. The row does not switch itself to "Allowed"; that takes a
    // rebuild with `on` true, so a refused request leaves the button in place.
    View trailing = on ? Text("Allowed").font(Font::system(12)).foreground(secondaryLabel())
                       : Button("Allow…", [grant] { WindowMirrors::request(grant); }).buttonStyle(ButtonStyle::borderless());
    return HStack({.spacing = 12},
                  {std::move(icon).font(Font::system(16)).frame({.width = 20}),
                   VStack({.alignment = HAlign::leading, .spacing = 2},
                          {Text(std::string(name(grant))).font(Font::system(13, FontWeight::medium)),
                           Text(screen ? "Lets window tabs show other apps' windows."
                                       : "Lets window tabs pass clicks and keys to them.")
                               .font(Font::system(12))
                               .foreground(secondaryLabel())}),
                   Spacer(), std::move(trailing)})
        .padding(Edges::horizontal, 14)
        .frame({.minHeight = 54});
}

// Has no `on` and no button, as there is nothing to ask for. The icon width of 20, padding of 14
// and minimum height of 54 match GrantRow, so change them in both to keep the two kinds of row
// aligned.
View UnguardedRow(MirrorGrant grant) {
    const bool screen = grant == MirrorGrant::screenRecording;
    return HStack({.spacing = 12},
                  {Symbol(screen ? "macwindow.on.rectangle" : "cursorarrow.click")
                       .foreground(secondaryLabel())
                       .font(Font::system(16))
                       .frame({.width = 20}),
                   VStack({.alignment = HAlign::leading, .spacing = 2},
                          {Text(std::string(name(grant))).font(Font::system(13, FontWeight::medium)),
                           Text(screen ? "Window tabs show other apps' windows without it."
                                       : "Window tabs pass clicks and keys to them without it.")
                               .font(Font::system(12))
                               .foreground(secondaryLabel())}),
                   Spacer(), Text("Not needed on Linux").font(Font::system(12)).foreground(secondaryLabel())})
        .padding(Edges::horizontal, 14)
        .frame({.minHeight = 54});
}

// The frame is widened before the padding and background are applied, so the fill and border cover
// the full width offered and not just the text. The detail is cut to two lines; the full prompt is
// shown as the button's help.
View StarterCard::body() const {
    View card = VStack({.alignment = HAlign::leading, .spacing = 8},
                        {Symbol(starter.symbol)
                             .font(Font::system(16))
                             .foreground(secondaryLabel())
                             .frame({.width = 20, .height = 20, .alignment = Alignment::leading()}),
                         VStack({.alignment = HAlign::leading, .spacing = 3},
                                {Text(starter.title).font(Font::system(14, FontWeight::medium)),
                                 Text(starter.detail).font(Font::system(12)).foreground(secondaryLabel()).lineLimit(2)})})
                     .frame({.maxWidth = std::numeric_limits<double>::infinity(), .alignment = Alignment::topLeading()})
                     .padding(14)
                     .background(RoundedRectangle(14).fill(labelAt(hovering.get() ? 0.05 : 0.025)))
                     .overlay(RoundedRectangle(14).strokeBorder(labelAt(0.09), 1))
                     .contentShape(RoundedRectangle(14));
    // The plain style leaves the card's own fill as the hover sign: 0.05 under the pointer, 0.025
    // otherwise.
    return Button(action, std::move(card))
        .buttonStyle(ButtonStyle::plain())
        .onHover([hovering = hovering](bool in) { hovering.set(in); })
        .help(starter.prompt);
}

void DragView::mouseDown(const MouseEvent& event) {
    std::shared_ptr<NativeWindow> window = this->window();
    if (!window) return;
    // Only a count of exactly 2 zooms. The first press of a double click has already gone to
    // performDrag with count 1, and a third press in a row drags again.
    if (event.clickCount == 2) window->zoom();
    else window->performDrag(event);
}

// Takes all the space it is offered in both directions, so the caller has to bound it with a frame
// or by its place in the layout.
View WindowDragArea() {
    return Native<DragView>([](const EnvironmentValues&) { return std::make_shared<DragView>(); })
        .frame({.maxWidth = std::numeric_limits<double>::infinity(), .maxHeight = std::numeric_limits<double>::infinity()});
}

}  // namespace vexo::doorstep
