// The room tab's views.

#include "Tab/RoomView.h"

#include "Views/Header.h"
#include "Views/HereNow.h"
#include "Views/NotesBoard.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Controls.h"
#include "UI/SizeReader.h"
#include "UI/Views.h"

#include <limits>

namespace chambers {

using namespace vexo::ui;
using TabCase = RoomTabModel::Phase::Case;

namespace {

// Chooses what a room tab shows from the model's phase. RoomView::body() switches on that phase
// and hands over to the sign-in prompt, a progress or failure panel, or RoomContent, which lays
// out the header, people and notes of one connection. The views change nothing themselves: their
// buttons call signInNow() or start(), and the model's observables then bring the new state back.
// This helper gives the prompt, progress and failure panels the same narrow, centred column.
View roomTabPanel(double spacing, std::vector<View> items) {
    return VStack({.alignment = HAlign::center, .spacing = spacing}, std::move(items)).padding(30).frame({.maxWidth = 380});
}

}  // namespace

View SignedOut::body() const {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    std::vector<View> items{
        Symbol("person.2.wave.2").font(Font::system(30)).foreground(a.colors.accent),
        Text("Sign in to use rooms").font(a.type.title.font()),
    };
    // The phase stays signedOut during the whole sign-in, so this second value decides between the
    // button and the code. The model refreshes it in start(), which runs on account changes.
    const vexo::SignInState state = model->signIn.get();
    if (const auto* waiting = std::get_if<vexo::SignInState::Waiting>(&state.value)) {
        items.push_back(Text("Enter this code in your browser to sign in:")
                            .font(a.type.body.font())
                            .foreground(a.colors.secondaryText));
        // Selectable so that the code can be copied, and monospaced so that its characters are
        // easier to tell apart.
        items.push_back(Text(waiting->userCode).font(Font::system(22, FontWeight::semibold, Font::Design::monospaced)).textSelection(true));
    } else {
        items.push_back(Text("Sign in to see who's here and share notes with them. Everything else works without an account.")
                            .font(a.type.body.font())
                            .foreground(a.colors.secondaryText)
                            .multilineTextAlignment(TextAlignment::center));
        // The button holds its own reference to the model, since it is pressed after body() has
        // returned.
        items.push_back(Button("Sign In\u2026", [model = model] { model->signInNow(); })
                            .keyboardShortcut(KeyboardShortcut::defaultAction()));
    }
    return roomTabPanel(12, std::move(items));
}

View RoomContent::body() const {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    const std::optional<std::string>& notice = room->notice.get();
    // The people column stands beside the notes where both fit; in a narrower pane it goes above
    // them, so the board keeps a card's width rather than a sliver.
    constexpr double peopleWidth = 250, boardMinimum = 300;
    // The reader's closure receives the width at layout time, so it captures the room by value
    // instead of relying on this view.
    View people = WidthReader([room = room](double width) {
        // The extra 1 leaves space for the divider: 250 + 1 + 300 makes 551 the narrowest width
        // with two columns, and 550 already stacks them.
        if (width >= peopleWidth + 1 + boardMinimum)
            return View(HStack({.alignment = VAlign::top, .spacing = 0},
                               {Equatable(HereNow{room}).frame({.width = peopleWidth}), Divider(), Equatable(NotesBoard{room})}));
        // Stacked, the people take the full width but at most 150 in height, which leaves the rest
        // of the pane to the notes.
        return View(VStack({.spacing = 0}, {Equatable(HereNow{room}).frame({.maxWidth = std::numeric_limits<double>::infinity(), .maxHeight = 150}), Divider(),
                                            Equatable(NotesBoard{room})}));
    });
    View content = VStack({.alignment = HAlign::center, .spacing = 0},
                          {
                              Equatable(Header{model, room}),
                              Divider(),
                              std::move(people),
                          });
    // The notice is laid over the bottom edge and not added to the stack, so the notes do not
    // shift when it comes and goes.
    if (!notice) return content;
    return std::move(content).overlay(Text(*notice)
                                          .font(a.type.small.font())
                                          .padding(EdgeInsets{6, 12, 6, 12})
                                          .background(Capsule().fill(Material::regular))
                                          .padding(12),
                                      Alignment::bottom());
}

View RoomView::body() const {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    const RoomTabModel::Phase phase = model->phase.get();
    View shown;
    switch (phase.kind) {
    case TabCase::signedOut:
        shown = SignedOut{model};
        break;
    case TabCase::finding:
        shown = roomTabPanel(10, {ProgressView(ControlSize::small), Text("Finding the " + model->name.get() + " room\u2026")});
        break;
    case TabCase::open:
        // The connection can be null here for a moment: on sign-out, start() clears it before it
        // changes the phase, and the view then stays empty. The id follows the room's title, so
        // after switchTo() the content counts as another room's and not as an update of the old
        // one.
        if (auto room = model->connection.get()) shown = View(RoomContent{model, room}).id(room->ref().title);
        break;
    case TabCase::failed:
        // "Try Again" runs start() again. A failed lookup has left no connection, so with an
        // account present the phase returns to finding and a new lookup begins; without one the
        // tab goes to signed out.
        shown = roomTabPanel(10, {
                                     Symbol("exclamationmark.triangle").font(Font::system(22)).foreground(a.colors.warning),
                                     Text("Couldn't open the room").font(a.type.title.font()),
                                     Text(phase.message)
                                         .font(a.type.small.font())
                                         .foreground(a.colors.secondaryText)
                                         .multilineTextAlignment(TextAlignment::center)
                                         .textSelection(true),
                                     Button("Try Again", [model = model] { model->start(); }),
                                 });
        break;
    }
    const double unbounded = std::numeric_limits<double>::infinity();
    // Growing without limit before the background is applied makes the fill cover the whole pane,
    // even behind a small panel.
    return std::move(shown)
        .frame({.maxWidth = unbounded, .maxHeight = unbounded})
        .background(Rectangle().fill(a.colors.contentBackground));
}

}  // namespace chambers
