#pragma once

// How the theme reaches its readers. `AppearanceCenter::shared()` holds the published theme; the
// host publishes with `apply`. Declarative views read the environment value `vexoAppearance`,
// which `withVEXOAppearance` fills from the centre (every PluginView made from declarative
// content has that root), so they draw again after every apply. Plug-in code reads
// `appearance(scope)` or registers `onAppearanceChange`; native code observes the centre. When
// the system's accessibility display options change, the centre publishes its theme again.
//
// Also the colour constructors themes are written with: colours computed from traits, opacity,
// light/dark pairs and hexadecimal text.
//
// Main thread.

#include "Kit/Appearance.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"

#include "UI/Color.h"
#include "UI/Environment.h"
#include "UI/State.h"
#include "UI/View.h"

#include "Runtime/Observable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vexo {

class VEXO_EXPORT AppearanceCenter {
public:
    using Handler = std::function<void(const Appearance&)>;

    // The one centre, made on first use and kept for the life of the process.
    static AppearanceCenter& shared();
    ~AppearanceCenter();
    AppearanceCenter(const AppearanceCenter&) = delete;
    AppearanceCenter& operator=(const AppearanceCenter&) = delete;

    // The published theme; readers of it are told of every apply.
    const Appearance& current() const { return current_.get(); }
    // The style the theme came from; readers are told only when it changes.
    const std::optional<std::string>& styleID() const { return styleID_.get(); }

    // Publishes `appearance` from `style`, then calls every handler registered when the calls
    // begin, once each, in no fixed order.
    void apply(Appearance appearance, std::optional<std::string> style);
    // Calls `handler` on later applies (not now) until the returned Off runs. The Off holds the
    // centre weakly; calling it again does nothing.
    Off observe(Handler handler);

private:
    struct Key {};

public:
    explicit AppearanceCenter(Key);

private:
    ui::Notifying<Appearance> current_;
    rt::Observable<std::optional<std::string>> styleID_;
    std::unordered_map<std::int64_t, Handler> observers_;
    std::int64_t next_ = 0;
    std::shared_ptr<AppearanceCenter*> self_;
};

// The theme in the view environment; `Appearance::system()` where no ancestor set it.
extern VEXO_EXPORT const ui::EnvironmentKey<Appearance> vexoAppearance;

// The appearance root: `view` reads the published theme as `vexoAppearance` (following every
// apply) and takes its accent colour as tint.
VEXO_EXPORT ui::View withVEXOAppearance(ui::View view);

// The plug-in scope's view of the theme: the published one, and its changes until the scope is
// disposed (never, when it already is).
VEXO_EXPORT const Appearance& appearance(const PluginScope& scope);
VEXO_EXPORT void onAppearanceChange(PluginScope& scope, AppearanceCenter::Handler handler);

// Colours computed from the drawing appearance's traits each time they are drawn; the colour
// `make` returns is resolved for the same appearance.
VEXO_EXPORT ui::Color vexoColor(std::function<ui::Color(const ColorTraits&)> make);
// `color` as resolved where it is drawn, with its opacity replaced by `alpha`.
VEXO_EXPORT ui::Color vexoOpacity(const ui::Color& color, double alpha);
// `dark` in dark appearances (high-contrast ones with their base), else `light`.
VEXO_EXPORT ui::Color vexoLightDark(ui::Color light, ui::Color dark);
// A fixed sRGB colour from "#rrggbb"-style text; invalid text gives black with `alpha`.
VEXO_EXPORT ui::Color vexoHex(std::string_view text, double alpha);

}  // namespace vexo
