#pragma once

// The user's system-wide settings that views follow: the accessibility display options
// (increased contrast, reduced motion) and the global preferences (such as what a double click
// on a title bar does). The host fills them from its own settings; tests set them. Reads of the
// accessibility options are tracked like observable fields, so views that read them follow
// changes. Main thread.

#include "Runtime/Observable.h"
#include "Runtime/ObserverList.h"
#include "Runtime/Off.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace vexo::ui {

class AccessibilityDisplay {
public:
    static AccessibilityDisplay& shared();

    bool increaseContrast() const { return increaseContrast_.get(); }
    bool reduceMotion() const { return reduceMotion_.get(); }
    // Each change tells the observers of `onDisplayOptionsChange` once.
    void setIncreaseContrast(bool on);
    void setReduceMotion(bool on);
    // The notification that the display options changed.
    rt::Off onDisplayOptionsChange(std::function<void()> observer);

private:
    AccessibilityDisplay();
    rt::Observable<bool> increaseContrast_;
    rt::Observable<bool> reduceMotion_;
    rt::ObserverList<> observers_;
};

class GlobalPreferences {
public:
    using Value = std::variant<bool, double, std::string>;

    static GlobalPreferences& shared();

    std::optional<std::string> string(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    void set(const std::string& key, Value value);
    void remove(const std::string& key);

private:
    std::map<std::string, Value> values_;
};

}  // namespace vexo::ui
