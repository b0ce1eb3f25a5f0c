// The project page's Room section and its model.

#include "Project/RoomSection.h"

#include "Room/RoomTasks.h"
#include "Views/Avatar.h"
#include "RoomNames.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Buttons.h"
#include "Kit/PluginScope.h"

#include "UI/Controls.h"
#include "UI/Views.h"

namespace chambers {

using namespace vexo::ui;
using SectionCase = RoomSectionModel::Phase::Case;

// Shows one project's room as a small card and looks the room up while the card is on screen. The
// view makes a model for the project; appearing calls start, which launches an asynchronous
// lookup, and its result moves the model's phase and connection, from which body draws.
// Disappearing calls stop, which cancels the lookup and gives the connection back to the hub. Each
// connection taken must be released once, so start and the lookup both check for one already held.
RoomSectionModel::RoomSectionModel(Key, std::string name, std::shared_ptr<RoomHub> hub)
    : name(std::move(name)), hub_(std::move(hub)) {}

std::shared_ptr<RoomSectionModel> RoomSectionModel::make(const std::string& project, std::shared_ptr<RoomHub> hub) {
    // The model must be owned by a shared_ptr from the beginning, since start hands out
    // weak_from_this.
    return std::make_shared<RoomSectionModel>(Key{}, projectName(project), std::move(hub));
}

// The count leaves out the user: 0 gives "Just you", 1 the singular, and 3 "You and 3 others".
std::string RoomSectionModel::peopleLine(std::size_t others) {
    if (others == 0) return "Just you";
    if (others == 1) return "You and 1 other";
    return "You and " + std::to_string(others) + " others";
}

// Counts the notes that have text and quotes the first non-empty line of the first of them. Two
// such notes, the first being "\nBuy milk", give "2 notes", the dot and "Buy milk".
std::string RoomSectionModel::notesSummary(const std::vector<SharedNote>& notes) {
    std::vector<const SharedNote*> kept;
    for (const SharedNote& note : notes)
        if (!note.text.empty()) kept.push_back(&note);
    if (kept.empty()) return "No shared notes yet";
    std::string summary = kept.size() == 1 ? "1 note \u00b7 " : std::to_string(kept.size()) + " notes \u00b7 ";
    const std::string& text = kept.front()->text;
    std::size_t start = 0;
    // An empty line has end equal to start and is stepped over. With a trailing line break start
    // reaches text.size(), finds no further break, and then moves past the size, which ends the
    // loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) return summary + text.substr(start, end - start);
        start = end + 1;
    }
    return summary;
}

void RoomSectionModel::start() {
    if (!hub_->scope()->account().current()) {
        phase.set({SectionCase::signedOut, {}});
        return;
    }
    // Appearing again while connected keeps the present connection and phase.
    if (connection.peek()) return;
    phase.set({SectionCase::finding, {}});
    // An earlier lookup is cancelled before the new one starts, and the source is replaced so that
    // the new task gets a token that has not been cancelled.
    lookup_.cancel();
    lookup_ = vexo::rt::CancellationSource();
    startTask(lookingUp(weak_from_this(), hub_, name), lookup_.token());
}

// Static, with its arguments taken by value: the coroutine keeps its own copies across the wait
// and holds the model weakly, so a pending lookup does not keep a closed section's model alive.
vexo::rt::Task<void> RoomSectionModel::lookingUp(std::weak_ptr<RoomSectionModel> weak, std::shared_ptr<RoomHub> hub,
                                                 std::string name) {
    RoomRef found;
    try {
        found = co_await hub->room(name);
    } catch (const vexo::rt::CancelledError&) {
        // Cancellation is passed on unchanged, so leaving the page or restarting the lookup is not
        // shown as a failed room.
        throw;
    } catch (const std::exception& error) {
        if (auto self = weak.lock()) self->phase.set({SectionCase::failed, error.what()});
        co_return;
    }
    auto self = weak.lock();
    // The model may have gone, or been connected by another lookup, during the wait. This is
    // checked before the hub is asked for a connection, because one taken without a model to store
    // it would have nobody to release it.
    if (!self || self->connection.peek()) co_return;
    // The connection is set before the phase, so a view drawn for the open phase already finds its
    // room.
    self->connection.set(hub->connection(found));
    self->phase.set({SectionCase::open, {}});
}

void RoomSectionModel::stop() {
    // Cancelling comes first, then the held connection is released and cleared; clearing it is
    // what lets a later start look the room up again.
    lookup_.cancel();
    if (auto held = connection.peek()) hub_->release(held);
    connection.set(nullptr);
}

RoomSection::RoomSection(const std::string& project, std::shared_ptr<RoomHub> hub, bool plain,
                         std::function<void(const std::string&)> open)
    : model(RoomSectionModel::make(project, std::move(hub))), open(std::move(open)), plain(plain) {}

View RoomSection::body() const {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    const std::shared_ptr<RoomSectionModel> shown = model.get();
    const RoomSectionModel::Phase phase = shown->phase.get();
    const std::shared_ptr<RoomConnection> room = shown->connection.get();
    const Font headline = Font::system(13.5, FontWeight::medium);
    std::vector<View> column;
    switch (phase.kind) {
    case SectionCase::signedOut:
        column.push_back(Text("Sign in to see who's here").font(headline));
        column.push_back(Text("A project's room shows who's working in it and the notes you share.")
                             .font(Font::system(12.5))
                             .foreground(a.colors.secondaryText));
        break;
    case SectionCase::finding:
        column.push_back(HStack({.alignment = VAlign::center, .spacing = 8},
                                {ProgressView(ControlSize::small), Text("Joining " + shown->name + "\u2026")})
                             .font(Font::system(13)));
        break;
    case SectionCase::open:
        // stop clears the connection but leaves the phase at open, so this phase can be drawn
        // without a room; the column is then empty.
        if (room) {
            column.push_back(HStack({.alignment = VAlign::center, .spacing = 10},
                                    {AvatarStack{room->everyone(), 22},
                                     Text(RoomSectionModel::peopleLine(room->peers.get().size())).font(headline)}));
            column.push_back(Text(RoomSectionModel::notesSummary(room->notes()))
                                 .font(Font::system(12.5))
                                 .foreground(a.colors.secondaryText)
                                 .lineLimit(2));
        }
        break;
    case SectionCase::failed:
        column.push_back(Text("The room isn't available").font(headline));
        column.push_back(Text(phase.message).font(Font::system(12)).foreground(a.colors.secondaryText).lineLimit(2));
        break;
    }
    // The callbacks own what they need: the model for signing in, copies of the function and the
    // name for opening. They therefore do not depend on this view object still existing. Opening
    // goes by name, so the button also works while the lookup is running or after it failed.
    View button = phase.kind == SectionCase::signedOut
                      ? Button("Sign In\u2026", [shown] { shown->hub()->scope()->account().signIn(); })
                      : Button("Open Room", [open = open, name = shown->name] { open(name); });
    const Shape card = RoundedRectangle(a.radii.card);
    // In the plain form the padding is 0 and the fill and border are clear, so the same layout
    // serves without a card around it.
    return HStack({.alignment = VAlign::center, .spacing = 14},
                  {
                      // The room left beside the button, however narrow the place (a sidebar): its
                      // lines wrap and cut inside it rather than push the button out.
                      VStack({.alignment = HAlign::leading, .spacing = 6}, std::move(column))
                          .frame({.maxWidth = std::numeric_limits<double>::infinity(), .alignment = Alignment::leading()}),
                      Spacer(8),
                      std::move(button).buttonStyle(vexo::VEXOSecondaryButtonStyle(30, false)),
                  })
        .padding(plain ? 0 : 14)
        .frame({.maxWidth = std::numeric_limits<double>::infinity(), .alignment = Alignment::leading()})
        .background(card.fill(plain ? Color::clear() : a.colors.surface))
        .overlay(card.strokeBorder(plain ? Color::clear() : a.colors.separator, 1))
        .onAppear([shown] { shown->start(); })
        .onDisappear([shown] { shown->stop(); });
}

}  // namespace chambers
