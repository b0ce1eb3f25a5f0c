#pragma once

// The application's open windows, in the order they opened: what the host's front serves a page
// for. A window is added when it is shown and removed when it closes; observers hear of both.
// One process-wide list. Main thread.

#include "UI/Export.h"
#include "UI/NativeView.h"

#include "Runtime/ObserverList.h"
#include "Runtime/Off.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vexo::ui {

class VEXO_UI_EXPORT WindowList {
public:
    static WindowList& shared();

    // Adds the window after the others; a window already listed stays where it is.
    void add(const std::shared_ptr<NativeWindow>& window);
    // Shows the window to the person: adds it as `add` does, then tells the raise observers, so a
    // front that draws each window on a page of its own brings that page forward.
    void raise(const std::shared_ptr<NativeWindow>& window);
    void remove(const NativeWindow& window);
    // The open windows, oldest first (those that went away meanwhile left out).
    std::vector<std::shared_ptr<NativeWindow>> windows() const;
    // The open window with the identifier, or null.
    std::shared_ptr<NativeWindow> find(std::string_view identifier) const;
    rt::Off observe(std::function<void()> changed);
    rt::Off observeRaised(std::function<void(const NativeWindow&)> raised);

private:
    std::vector<std::weak_ptr<NativeWindow>> windows_;
    rt::ObserverList<> observers_;
    rt::ObserverList<const NativeWindow&> raisedObservers_;
};

}  // namespace vexo::ui
