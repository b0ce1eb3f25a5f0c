#pragma once

// The wash plug-in's one model: the style (kept in plug-in storage under "style"), the focused
// project's tint and a revision that rises at every accepted change, plus the image cache that the
// backdrop views of all windows share. It asks the host to compute the appearance again whenever
// the style or the tint changes, and its adjustment lets the chrome show the wash. Made at
// activation and held by the callbacks the plug-in registers. Main thread.

#include "WashStyle.h"

#include "Kit/Appearance.h"
#include "Kit/Projects.h"

#include "Runtime/Observable.h"
#include "Runtime/Off.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vexo {
class PluginScope;
}

namespace lacquer {

class WashImages;

class WashModel {
public:
    explicit WashModel(std::shared_ptr<vexo::PluginScope> scope);
    ~WashModel();
    WashModel(const WashModel&) = delete;
    WashModel& operator=(const WashModel&) = delete;

    // Tracked reads: views that read them draw again when they change.
    const WashStyle& style() const { return style_.get(); }
    const std::optional<vexo::ProjectTint>& tint() const { return tint_.get(); }
    std::int64_t revision() const { return revision_.get(); }
    // Calls `changed` after every change of the style or the revision.
    vexo::rt::Off onChange(const std::function<void()>& changed);

    WashImages& images() const { return *images_; }

    // Replaces the style, stores it (removing the key when it is the default one), raises the
    // revision and refreshes the appearance; an equal style changes nothing.
    void setStyle(const WashStyle& style);
    // The focused project's tint colour in `appearance`, or its text colour while none is focused.
    vexo::ui::Color washColor(const vexo::Appearance& appearance) const;
    // The appearance adjustment: on a translucent stage, tints the stage, its border, the pane
    // headers and the tab strips, and clears a sidebar background. An opaque stage is left alone.
    void adjust(vexo::Appearance& appearance) const;
    // Reads the focused project's tint again; a change (or the first call) is logged as "tint",
    // raises the revision and refreshes the appearance.
    void projectsChanged();

private:
    std::shared_ptr<vexo::PluginScope> scope_;
    vexo::rt::Observable<WashStyle> style_;
    vexo::rt::Observable<std::optional<vexo::ProjectTint>> tint_;
    vexo::rt::Observable<std::int64_t> revision_{0};
    std::shared_ptr<WashImages> images_;
};

}  // namespace lacquer
