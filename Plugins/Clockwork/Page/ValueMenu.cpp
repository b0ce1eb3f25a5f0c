// The value menu and the weekday chips.

#include "Page/ValueMenu.h"

#include "Model/Automation.h"

#include "Kit/AppearanceCenter.h"

#include "Base/DateText.h"

#include "UI/Menus.h"
#include "UI/Shape.h"
#include "UI/Views.h"

namespace vexo::clockwork {

using namespace ui;

// Two pickers that edit a caller's value through a binding. Each reads the binding once to draw
// the current choice and gives every entry an action that writes the new one. ValueMenu replaces a
// single text, whereas DayChips adds to or removes from a set and refuses to empty it.
View ValueMenu::body() const {
    const std::string chosen = selection.get();
    std::vector<View> entries;
    for (const std::string& item : items)
        entries.push_back(CheckedItem(title(item), item == chosen, [binding = selection, item] { binding.set(item); }).id(item));
    // The label is the title of the bound value, even if that is not among the items; in that case
    // no entry is checked.
    View label = HStack({.spacing = 6}, {Text(title(chosen)).font(Font::system(13)),
                                         Symbol("chevron.up.chevron.down").font(Font::system(8, FontWeight::semibold))})
                     .contentShape(Rectangle());
    return Menu(title(chosen), std::move(label), std::move(entries)).buttonStyle(ButtonStyle::plain()).fixedSize();
}

View DayChips::body() const {
    const Appearance& a = env()[vexoAppearance];
    const std::set<std::int64_t> chosen = days.get();
    const std::array<std::string, 7> letters = base::veryShortWeekdaySymbols();
    const std::array<std::string, 7> names = base::weekdaySymbols();
    std::vector<View> chips;
    for (int day : Automation::weekOrder()) {
        const bool on = chosen.contains(day);
        // Day numbers start at 1 and the name lists at 0: Sunday, 1, reads index 0 and Saturday,
        // 7, reads index 6, whatever order the week is shown in.
        const auto index = static_cast<std::size_t>(day - 1);
        auto toggle = [binding = days, day, on] {
            // The set is read again at the click, so other days changed since drawing are kept.
            // From {2, 4}, clicking 2 leaves {4}; clicking 4 then changes nothing.
            std::set<std::int64_t> now = binding.get();
            if (on) {
                // The last chosen day stays chosen.
                if (now.size() < 2) return;
                now.erase(day);
            } else {
                now.insert(day);
            }
            binding.set(std::move(now));
        };
        chips.push_back(Button(std::move(toggle), Text(letters[index])
                                                      .font(Font::system(11, FontWeight::medium))
                                                      .foreground(on ? a.colors.onPrimary : a.colors.secondaryText)
                                                      .frame({.width = 22, .height = 22})
                                                      .background(Circle().fill(on ? a.colors.primaryFill : a.colors.text.opacity(0.06))))
                            .buttonStyle(ButtonStyle::plain())
                            .help(names[index])
                            .accessibility({.label = names[index], .selected = on})
                            .id(static_cast<std::int64_t>(day)));
    }
    return HStack({.spacing = 3}, std::move(chips));
}

}  // namespace vexo::clockwork
