// The card's evidence row: the recording, the places to try the change, the checks and the changes.

#include "Deck/CardView.h"

#include "Presentation.h"
#include "Store/CardStore.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Shape.h"
#include "UI/Views.h"

namespace vexo::critique {

using namespace ui;

// Builds the wrapping row of small buttons that shows what backs up a card. evidence() goes
// through the card's evidence in a fixed order (recording, places to try, checks, changes) and
// adds a chip for what is present, while chip() gives them one look with an optional detail kept
// to a single line. The opening actions capture the store pointer and their path or place by
// value, because they run after evidence() has returned and its locals are gone.
View CardView::chip(const std::string& icon, const std::string& title, const std::optional<std::string>& detail,
                    std::function<void()> action) const {
    const Appearance& a = env()[vexoAppearance];
    return Button(std::move(action),
                  HStack({.alignment = VAlign::center, .spacing = 6},
                         {
                             Symbol(icon).font(Font::system(10, FontWeight::semibold)),
                             Text(title).font(Font::system(12)).fixedSize(),
                             detail ? Text(*detail)
                                          .font(Font::system(11, FontWeight::regular, Font::Design::monospaced))
                                          .foreground(a.colors.tertiaryText)
                                          .lineLimit(1)
                                    : View(),
                         })
                      .foreground(a.colors.text)
                      .padding(EdgeInsets{5, 9, 5, 9})
                      .background(RoundedRectangle(7).fill(a.colors.text.opacity(0.05))))
        .buttonStyle(ButtonStyle::plain());
}

View CardView::evidence() const {
    const Evidence& shown = card.evidence;
    const std::shared_ptr<CardStore> target = store;
    std::vector<View> chips;
    if (shown.recording) {
        // Zero chapters leaves the detail out altogether; a recording with 3 shows "3 chapters".
        const std::size_t chapters = shown.recording->chapters.size();
        chips.push_back(chip("play.fill", "Recording",
                             chapters ? std::optional<std::string>(std::to_string(chapters) + " chapters") : std::nullopt,
                             [target, path = shown.recording->path] { target->openFile(path); }));
    }
    for (const TryTarget& place : tryTargets(shown)) {
        auto open = [target, place] { target->open(place); };
        if (const auto* instance = std::get_if<TryTarget::Instance>(&place.value)) {
            chips.push_back(chip("arrow.up.forward.app", "Try it", "dev \u00B7 " + instance->name, open)
                                .help("Open the " + instance->name + " dev instance")
                                .id("instance:" + instance->name));
        } else {
            // std::get throws if the variant holds something other than Web, so a further kind of
            // place needs its own branch above this one.
            const URL& url = std::get<TryTarget::Web>(place.value).url;
            std::optional<std::string> detail;
            // A URL with host "localhost" and port 5173 shows "localhost:5173", and without a port
            // just "localhost". An empty host leaves the chip with no detail, though its help
            // still has the full URL.
            if (std::string host = url.host(); !host.empty())
                detail = url.port() ? host + ":" + std::to_string(*url.port()) : host;
            chips.push_back(chip("safari", "Try it", detail, open)
                                .help("Open " + url.string() + " in the browser")
                                .id("web:" + url.string()));
        }
    }
    if (!shown.checks.empty()) {
        std::size_t failed = 0;
        std::string names, lines;
        for (const Check& check : shown.checks) {
            if (!check.ok) ++failed;
            if (!names.empty()) names += ", ";
            names += check.name;
            if (!lines.empty()) lines += "\n";
            lines += (check.ok ? "\u2713 " : "\u2717 ") + check.name;
            if (check.detail) lines += ": " + *check.detail;
        }
        chips.push_back(chip(failed ? "xmark" : "checkmark", failed ? std::to_string(failed) + " failed" : "Checks", names,
                             [] {})
                            .help(lines));
    }
    if (shown.changes) chips.push_back(chip("plusminus", "Changes", *shown.changes, [] {}));
    // Comes last so that it takes up the spare width after the chips and they stay at the leading
    // edge.
    chips.push_back(Spacer(0));
    // Chips that do not fit the card's width go on to another row rather than squeezing the others.
    return HStack({.alignment = VAlign::center, .spacing = 8, .wraps = true}, std::move(chips));
}

}  // namespace vexo::critique
