// A plug-in built only for tests of what the host does with views and themes: a style whose text
// colour its settings give, adjustments its settings switch on, a tab whose view draws in the
// theme's text colour, and a tab that scrolls and keeps its position. A change of its settings
// asks the host to build the theme again.

#include "Kit/AppearanceCenter.h"
#include "Kit/PluginScope.h"
#include "Kit/Restoration.h"
#include "Kit/VEXOPlugin.h"

#include "UI/Scrolling.h"
#include "UI/Views.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexo::painter {

namespace {

struct Swatch {
    ui::View body() const { return ui::Text("swatch").foreground(ui::env()[vexoAppearance].colors.text); }
};

class PainterPlugin : public VEXOPlugin {
public:
    void activate(std::shared_ptr<PluginScope> scope) override {
        std::weak_ptr<PluginScope> weak = scope;
        auto flag = [weak](const std::string& key) {
            auto scope = weak.lock();
            return scope && scope->settings()->boolean(key).value_or(false);
        };
        scope->style("night", "Night", [weak] {
            Appearance theme = Appearance::system();
            auto scope = weak.lock();
            std::string text = scope ? scope->settings()->string("nightText").value_or("#e6cc1a") : "#e6cc1a";
            theme.colors.text = vexoHex(text, 1);
            return theme;
        }, {});
        scope->appearanceAdjustment("louder", 10, [flag](Appearance& theme) {
            if (flag("louder")) theme.colors.text = vexoHex("#ff00ff", 1);
        });
        scope->appearanceAdjustment("broken", 15, [flag](Appearance& theme) {
            if (!flag("break")) return;
            theme.colors.text = vexoHex("#000000", 1);
            throw std::runtime_error("no such token");
        });
        for (const char* key : {"nightText", "louder", "break"})
            scope->settings()->onChange(key, [weak] {
                if (auto scope = weak.lock()) scope->refreshAppearance();
            });
        scope->tabType("swatch", "Swatch", "paintpalette", false, false,
                       [](std::shared_ptr<TabContext>) { return PluginView([] { return ui::View(Swatch{}); }); });
        scope->tabType("page", "Page", "doc", false, false, [](std::shared_ptr<TabContext> context) {
            return PluginView([context] {
                std::vector<ui::View> rows;
                for (int i = 0; i < 50; ++i) rows.push_back(ui::Text("row " + std::to_string(i)).frame({.height = 20}));
                return restoresScroll(ui::ScrollView(ui::VStack({.spacing = 0}, std::move(rows))).frame({.height = 100}),
                                      context, "scroll");
            });
        });
    }
};

}  // namespace

}  // namespace vexo::painter

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::painter::PainterPlugin>(); });
}
