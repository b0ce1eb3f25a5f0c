#pragma once

// The theme the host publishes: the appearance of the style the settings select (the application
// setting "vexo.style", a style contribution's id; without one, or for an id no plug-in registers,
// the system theme), then every appearance adjustment in ascending order (equal orders in the
// order registered), given to `AppearanceCenter::shared().apply` with the style's id. It is built
// again when a style or an adjustment comes or goes, when the setting changes and when a plug-in
// asks (`refresh`); the changes of one turn of the loop give one apply. A style or an adjustment
// whose closure throws is left out and logged.
//
// Made through make() and held by the Host; main thread.

#include "Host/ContributionRegistry.h"

#include "Kit/SettingValue.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Off.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vexo::host {

class HostAppearance : public std::enable_shared_from_this<HostAppearance> {
    struct Key {};

public:
    static constexpr std::string_view styleSetting = "vexo.style";

    struct Services {
        std::shared_ptr<ContributionRegistry> registry;
        // The application's own setting.
        std::function<std::optional<SettingValue>(const std::string& key)> setting;
        std::function<rt::Off(std::function<void(const std::string& key)>)> observeSettings;
        std::function<void(const std::string& event, const std::string& message)> log;
    };

    // Publishes the theme at once and follows the changes until destroyed.
    static std::shared_ptr<HostAppearance> make(rt::MainLoop& loop, Services services);
    HostAppearance(Key, rt::MainLoop& loop, Services services);
    ~HostAppearance();

    // Builds and publishes the theme again, on the next turn of the loop.
    void refresh();
    // Builds and publishes it now.
    void apply();

private:
    void start();

    rt::MainLoop& loop_;
    Services services_;
    rt::Off registryObservation_;
    rt::Off settingsObservation_;
    bool scheduled_ = false;
};

}  // namespace vexo::host
