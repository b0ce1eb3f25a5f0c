// Drawing the working row and the missing-transcript note, and their redraw once a second.

#include "Bubbles/WorkingRow.h"

#include "Look/ThreadLook.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"

#include "Runtime/Off.h"

#include "UI/Controls.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace vexo::parley {

using namespace ui;

struct SecondTicker {
    rt::Off off;
    SecondTicker() = default;
    SecondTicker(const SecondTicker&) = delete;
    SecondTicker& operator=(const SecondTicker&) = delete;
    ~SecondTicker() {
        if (off) off();
    }
};

namespace {

// Starts the view's redraw schedule the first time it appears; the schedule ends with the view's
// state.
View tickingEverySecond(View view, State<std::int64_t> tick, State<std::shared_ptr<SecondTicker>> ticker) {
    return std::move(view).onAppear([tick, ticker] {
        if (ticker.get()) return;
        auto schedule = std::make_shared<SecondTicker>();
        schedule->off = MainThread::loop().every(std::chrono::seconds(1), [tick] { tick.set(tick.get() + 1); });
        ticker.set(std::move(schedule));
    });
}

double secondsSince(base::Date since) {
    return std::chrono::duration<double>(MissingTranscriptNote::now() - since).count();
}

}  // namespace

base::Date MissingTranscriptNote::now() { return MainThread::loop().clock().wallNow(); }

std::string WorkingRow::elapsedText(double seconds) {
    const auto whole = static_cast<std::int64_t>(std::max(0.0, std::trunc(seconds)));
    if (whole < 60) return std::to_string(whole) + "s";
    return std::to_string(whole / 60) + "m " + std::to_string(whole % 60) + "s";
}

View WorkingRow::body() const {
    const Appearance& a = env()[vexoAppearance];
    (void)tick.get();
    const bool shimmering = a.thread.shimmer;
    const Font labelFont = a.thread.toolFont ? a.thread.toolFont->font() : Font::system(a.type.body.size);
    const std::string elapsed = elapsedText(secondsSince(since));
    View row = HStack({.alignment = VAlign::center, .spacing = 7},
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
    return tickingEverySecond(std::move(row), tick, ticker);
}

View MissingTranscriptNote::body() const {
    const Appearance& a = env()[vexoAppearance];
    (void)tick.get();
    std::vector<View> column;
    if (secondsSince(since.get()) <= 4) {
        column.push_back(Text("Looking for this thread…").font(Font::system(a.type.body.size)).foreground(a.colors.secondaryText));
    } else {
        column.push_back(
            Text("Nothing here yet").font(Font::system(a.type.body.size, FontWeight::medium)).foreground(a.colors.text));
        if (drivable)
            column.push_back(Text("This thread's session ended before Claude wrote anything. Send a message to start it again.")
                                 .font(Font::system(a.type.small.size + 1))
                                 .foreground(a.colors.secondaryText)
                                 .multilineTextAlignment(TextAlignment::center));
    }
    View note = VStack({.alignment = HAlign::center, .spacing = 6}, std::move(column))
                    .frame({.maxWidth = std::numeric_limits<double>::infinity()})
                    .padding(Edges::top, 40);
    return tickingEverySecond(std::move(note), tick, ticker);
}

}  // namespace vexo::parley
