// The appearance centre, the theme in the view environment, and the colour constructors.

#include "Kit/AppearanceCenter.h"

#include "Kit/PluginScope.h"

#include "UI/SystemSettings.h"
#include "UI/Views.h"

#include <vector>

namespace vexo {

// A view with no theme set above it gets the built-in one from this factory, not the centre's
// current theme.
const ui::EnvironmentKey<Appearance> vexoAppearance{"vexoAppearance", [] { return Appearance::system(); }};

AppearanceCenter& AppearanceCenter::shared() {
    static AppearanceCenter center{Key{}};
    return center;
}

// self_ shares a pointer to the centre. Callbacks hold it weakly, so they can tell when the centre
// is gone without keeping anything alive.
AppearanceCenter::AppearanceCenter(Key)
    : current_(Appearance::system()), self_(std::make_shared<AppearanceCenter*>(this)) {
    // Never removed: the centre lives as long as the process.
    ui::AccessibilityDisplay::shared().onDisplayOptionsChange(
        [weak = std::weak_ptr<AppearanceCenter*>(self_)] {
            // Applies the same theme and style again, so that observers run and can answer the
            // changed display options.
            if (auto self = weak.lock()) (*self)->apply((*self)->current_.peek(), (*self)->styleID_.peek());
        });
}

AppearanceCenter::~AppearanceCenter() = default;

// Theme and style are both stored before any handler runs, so a handler that asks the centre sees
// the new pair.
void AppearanceCenter::apply(Appearance appearance, std::optional<std::string> style) {
    current_.set(std::move(appearance));
    styleID_.set(std::move(style));
    // Handlers may add or remove observers, which would disturb a loop over the map itself. The
    // copy also means one removed during the round is still called in it.
    std::vector<Handler> handlers;
    handlers.reserve(observers_.size());
    for (const auto& [id, handler] : observers_) handlers.push_back(handler);
    const Appearance published = current_.peek();
    for (const auto& handler : handlers) handler(published);
}

// The handler is not called on registration, only on later applies. Ids count up and are not
// reused, so running the Off twice erases nothing else.
Off AppearanceCenter::observe(Handler handler) {
    std::int64_t id = ++next_;
    observers_.emplace(id, std::move(handler));
    return [weak = std::weak_ptr<AppearanceCenter*>(self_), id] {
        if (auto self = weak.lock()) (*self)->observers_.erase(id);
    };
}

namespace {

struct AppearanceRoot {
    ui::View content;
    // Reads the centre inside body, not when the view is wrapped, so each evaluation passes down
    // the theme of that moment.
    ui::View body() const {
        const Appearance& current = AppearanceCenter::shared().current();
        return content.environment(vexoAppearance, current).tint(current.colors.accent);
    }
};

}  // namespace

ui::View withVEXOAppearance(ui::View view) { return AppearanceRoot{std::move(view)}; }

const Appearance& appearance(const PluginScope&) { return AppearanceCenter::shared().current(); }

void onAppearanceChange(PluginScope& scope, AppearanceCenter::Handler handler) {
    // A disposed scope runs the Off at once, so the handler is never called.
    scope.onDispose(AppearanceCenter::shared().observe(std::move(handler)));
}

ui::Color vexoColor(std::function<ui::Color(const ColorTraits&)> make) { return ui::Color::dynamic(std::move(make)); }

ui::Color vexoOpacity(const ui::Color& color, double alpha) { return color.withAlpha(alpha); }

ui::Color vexoLightDark(ui::Color light, ui::Color dark) { return ui::Color::lightDark(std::move(light), std::move(dark)); }

ui::Color vexoHex(std::string_view text, double alpha) { return ui::Color::hex(text, alpha); }

}  // namespace vexo
