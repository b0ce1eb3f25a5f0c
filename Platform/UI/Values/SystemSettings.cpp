// The user's accessibility display options and global preferences, as the host sets them.

#include "UI/SystemSettings.h"

namespace vexo::ui {

// Keeps the display options and the preferences in two process-wide objects, each built on the
// first call of its shared(). The display setters notify the observers registered through
// onDisplayOptionsChange; changes to the preferences notify nobody.
AccessibilityDisplay::AccessibilityDisplay() : increaseContrast_(false), reduceMotion_(false) {}

AccessibilityDisplay& AccessibilityDisplay::shared() {
    static AccessibilityDisplay display;
    return display;
}

void AccessibilityDisplay::setIncreaseContrast(bool on) {
    // The result of set() decides whether observers are told. One list serves both options, so an
    // observer has to read them to learn which one changed.
    if (!increaseContrast_.set(on)) return;
    observers_.fire();
}

void AccessibilityDisplay::setReduceMotion(bool on) {
    if (!reduceMotion_.set(on)) return;
    observers_.fire();
}

rt::Off AccessibilityDisplay::onDisplayOptionsChange(std::function<void()> observer) {
    return observers_.add(std::move(observer));
}

GlobalPreferences& GlobalPreferences::shared() {
    static GlobalPreferences preferences;
    return preferences;
}

std::optional<std::string> GlobalPreferences::string(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (auto* text = std::get_if<std::string>(&it->second)) return *text;
    return std::nullopt;
}

std::optional<bool> GlobalPreferences::boolean(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (auto* flag = std::get_if<bool>(&it->second)) return *flag;
    // A stored number counts as a flag: 0 gives false, 2 gives true. Text is not converted, so a
    // stored "true" gives nothing.
    if (auto* number = std::get_if<double>(&it->second)) return *number != 0;
    return std::nullopt;
}

void GlobalPreferences::set(const std::string& key, Value value) { values_[key] = std::move(value); }

void GlobalPreferences::remove(const std::string& key) { values_.erase(key); }

}  // namespace vexo::ui
