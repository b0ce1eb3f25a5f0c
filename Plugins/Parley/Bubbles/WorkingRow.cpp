// Drawing the working row and the missing-transcript note, and their redraw once a second.

#include "Bubbles/WorkingRow.h"

#include "Activity/ActivityGroup.h"
#include "Chat/Chat.h"
#include "Look/ThreadLook.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Controls.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace vexo::parley {

using namespace ui;

namespace {

// Draws two rows that change with time alone: the working line with its elapsed seconds, and the
// note for a thread with no transcript. `WorkingRow::of` takes the start time and label from the
// chat once, and `body` then works from those copies. Each drawing computes its seconds from the
// time the schedule passes in, not from a counter, so a late or missed redraw adds no error.
constexpr auto redraw = std::chrono::seconds(1);

double secondsBetween(base::Date from, base::Date to) { return std::chrono::duration<double>(to - from).count(); }

}  // namespace

// The first match wins, from the most specific state to the most general. A running tool therefore
// hides "Thinking…", and a launch hides both.
std::string WorkingRow::nowLabel(const Chat& chat) {
    if (chat.starting.get()) return "Starting…";
    // A session blocked on the "trust" prompt still counts as starting up, not as working.
    if (chat.activity.get() == SessionActivity::blocked("trust")) return "Starting…";
    if (auto tool = chat.runningTool()) return ActivityGroup::doing(*tool);
    if (const auto& live = chat.live.get(); live && live->thinking) return "Thinking…";
    return "Working…";
}

WorkingRow WorkingRow::of(const Chat& chat) {
    base::Date since = viewNow();
    // `workingSince` may be unset just after a send. Counting from the last pending message then
    // keeps the time from starting over at every rebuild.
    if (const auto& started = chat.workingSince.get()) since = *started;
    else if (!chat.pending.get().empty()) since = chat.pending.get().back().sent;
    return WorkingRow{.since = since, .label = nowLabel(chat)};
}

std::string WorkingRow::elapsedText(double seconds) {
    // Cuts off fractions and raises negatives to 0: 59.9 gives "59s" and 60 gives "1m 0s". Minutes
    // don't roll over into hours, so 3725 gives "62m 5s".
    const auto whole = static_cast<std::int64_t>(std::max(0.0, std::trunc(seconds)));
    if (whole < 60) return std::to_string(whole) + "s";
    return std::to_string(whole / 60) + "m " + std::to_string(whole % 60) + "s";
}

View WorkingRow::body() const {
    const Appearance& a = env()[vexoAppearance];
    const bool shimmering = a.thread.shimmer;
    const Font labelFont = a.thread.toolFont ? a.thread.toolFont->font() : Font::system(a.type.body.size);
    // The schedule runs from `built` but the time counts from `since`: a row built 4.6 s into a
    // turn shows "4s" first and "5s" a second later. The closure copies the fields because it is
    // called again after `body` returns.
    return Periodic(built.get(), redraw, [a, shimmering, labelFont, since = since, label = label](base::Date at) {
        const std::string elapsed = elapsedText(secondsBetween(since, at));
        return HStack({.alignment = VAlign::center, .spacing = 7},
                      {
                          shimmering ? View() : ProgressView(ControlSize::mini),
                          shimmer(StyledText(ThreadLook::inlineText(a, label))
                                      .font(labelFont)
                                      .foreground(a.colors.secondaryText)
                                      .lineLimit(1)
                                      .truncationMode(TruncationMode::middle),
                                  shimmering),
                          Text(elapsed)
                              .font(Font::system(a.type.small.size))
                              .foreground(a.colors.tertiaryText)
                              .fixedSize(),
                      })
                   .accessibilityContainer(label + ", " + elapsed);
    });
}

View MissingTranscriptNote::body() const {
    const Appearance& a = env()[vexoAppearance];
    const base::Date start = since.get();
    return Periodic(start, redraw, [a, start, drivable = drivable](base::Date at) {
        std::vector<View> column;
        // Drawings fall on whole seconds from `start`, so the one at 4 s still shows this text and
        // the one at 5 s is the first to show the other.
        if (secondsBetween(start, at) <= 4) {
            column.push_back(Text("Looking for this thread…").font(Font::system(a.type.body.size)).foreground(a.colors.secondaryText));
        } else {
            column.push_back(
                Text("Nothing here yet").font(Font::system(a.type.body.size, FontWeight::medium)).foreground(a.colors.text));
            // The invitation to send a message appears only for a thread that can be driven from
            // here.
            if (drivable)
                column.push_back(Text("This thread's session ended before Claude wrote anything. Send a message to start it again.")
                                     .font(Font::system(a.type.small.size + 1))
                                     .foreground(a.colors.secondaryText)
                                     .multilineTextAlignment(TextAlignment::center));
        }
        return VStack({.alignment = HAlign::center, .spacing = 6}, std::move(column))
            .frame({.maxWidth = std::numeric_limits<double>::infinity()})
            .padding(Edges::top, 40);
    });
}

}  // namespace vexo::parley
