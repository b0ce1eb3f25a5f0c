// The modifiers that set a look for a whole subtree, and the environment values they write.

#include "UI/SubtreeLooks.h"

#include <memory>

namespace vexo::ui {

// Each key here pairs a name with a function that gives the value read where nothing was written.
// The modifiers below write the keys for a subtree.
const EnvironmentKey<bool> monospacedDigitKey{"vexo.ui.monospacedDigit", [] { return false; }};
const EnvironmentKey<bool> strikethroughKey{"vexo.ui.strikethrough", [] { return false; }};
// Empty means that no scheme was fixed, which the plain `colorScheme` value cannot express.
const EnvironmentKey<std::optional<ColorScheme>> fixedColorSchemeKey{"vexo.ui.fixedColorScheme",
                                                                      [] { return std::optional<ColorScheme>(); }};
const EnvironmentKey<ScrollIndicatorVisibility> scrollIndicatorsKey{"vexo.ui.scrollIndicators",
                                                                    [] { return ScrollIndicatorVisibility::automatic; }};
// Empty means that no effect was asked for; `symbolEffectKeyed` writes a filled value.
const EnvironmentKey<std::optional<TriggeredSymbolEffect>> symbolEffectKey{
    "vexo.ui.symbolEffect", [] { return std::optional<TriggeredSymbolEffect>(); }};

namespace {

// Sets the scheme colours resolve in and marks it fixed, so a page draws the subtree in it.
class FixedColorScheme final : public EnvironmentWrite {
public:
    explicit FixedColorScheme(ColorScheme scheme) : scheme_(scheme) {}
    // Both values come from the same member, so within the subtree the scheme in use and the fixed
    // one agree unless a write further in changes them.
    void apply(EnvironmentValues& values) const override {
        values.colorScheme = scheme_;
        values.set(fixedColorSchemeKey, std::optional<ColorScheme>(scheme_));
    }
    // Each use of the modifier allocates a new write, so comparing pointers would report a change
    // every time. Two writes are equal here if both are of this class and hold the same scheme;
    // for another kind of write the cast gives null and the answer is false.
    bool equals(const EnvironmentWrite& other) const override {
        auto* same = dynamic_cast<const FixedColorScheme*>(&other);
        return same && same->scheme_ == scheme_;
    }

private:
    ColorScheme scheme_;
};

}  // namespace

// Called on a named view, this overload modifies a copy. The copy is a temporary, so the call
// picks the overload below and does not recurse into itself.
View View::monospacedDigit() const& { return View(*this).monospacedDigit(); }
View View::monospacedDigit() && { return std::move(*this).environment(monospacedDigitKey, true); }

View View::colorScheme(ColorScheme scheme) const& { return View(*this).colorScheme(scheme); }
View View::colorScheme(ColorScheme scheme) && {
    // Two values have to change together, which is why this uses a write of its own instead of
    // setting a single key.
    return std::move(*this).environmentWrite(std::make_shared<FixedColorScheme>(scheme));
}

View View::scrollIndicators(ScrollIndicatorVisibility visibility) const& {
    return View(*this).scrollIndicators(visibility);
}
View View::scrollIndicators(ScrollIndicatorVisibility visibility) && {
    return std::move(*this).environment(scrollIndicatorsKey, visibility);
}

// The effect and the value that goes with it are written as one unit, so a reader gets the two
// together.
View View::symbolEffectKeyed(SymbolEffect effect, std::size_t value) && {
    return std::move(*this).environment(symbolEffectKey, std::optional<TriggeredSymbolEffect>({effect, value}));
}

}  // namespace vexo::ui
