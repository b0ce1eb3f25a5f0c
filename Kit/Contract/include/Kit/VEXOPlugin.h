#pragma once

// How a plug-in library is entered and versioned: the kit version `Version`, the kit's own version
// `VEXOKit`, the `PluginFactory` a plug-in's entry function hands over, the pointer conversions of
// `PluginEntry`, and the protocol `VEXOPlugin` of a plug-in's principal object.
//
// A plug-in library defines one C function, named by PluginEntry::symbol:
//
//     extern "C" VEXO_EXPORT void* vexo_plugin_create() {
//         return vexo::PluginEntry::exportFactory([] { return std::make_shared<MyPlugin>(); });
//     }
//
// The host calls it, turns the pointer back with PluginEntry::take exactly once, compares the
// factory's compiledVersion with VEXOKit::compiledVersion, and on the main thread makes the plug-in,
// builds its root PluginScope and activates it.

#include "Kit/Coding.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

// A kit version: major, minor and patch, ordered in that order.
struct VEXO_EXPORT Version {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    constexpr Version() = default;
    constexpr Version(std::int64_t major, std::int64_t minor, std::int64_t patch)
        : major(major), minor(minor), patch(patch) {}

    // "0.33.0", "2.5" (2.5.0) or "1" (1.0.0); each number may carry one leading sign but none may be
    // negative. Nothing for any other text.
    static std::optional<Version> parse(std::string_view text);

    // The three numbers in decimal joined by ".".
    std::string description() const;

    friend constexpr auto operator<=>(const Version&, const Version&) = default;
};

// Written as one JSON string, its description; reading anything but a version text fails.
VEXO_EXPORT base::Json toJSON(const Version& version);
VEXO_EXPORT void fromJSON(const base::Json& json, Version& out);

// The kit's own version.
struct VEXOKit {
    static constexpr Version compiledVersion{0, 33, 0};
    static constexpr Version version() { return compiledVersion; }
};

// A plug-in's principal object. Every operation runs on the main thread.
class VEXO_EXPORT VEXOPlugin {
public:
    virtual ~VEXOPlugin();

    // Called once with the plug-in's root scope: register contributions, observers, timers and
    // tasks through it; `scope->handedOff()` holds what a previous instance handed off.
    virtual void activate(std::shared_ptr<PluginScope> scope) = 0;
    // Called when the host unloads the plug-in; registrations end with the scope, not here.
    virtual void deactivate();
    // State for the next instance of the plug-in, asked before unloading.
    virtual std::optional<Data> handOff();
};

// What the entry function hands over: the kit version the plug-in was compiled against and the
// closure that makes its principal object.
class VEXO_EXPORT PluginFactory {
public:
    using Make = std::function<std::shared_ptr<VEXOPlugin>()>;

    PluginFactory(Version compiledVersion, Make make);
    ~PluginFactory();

    Version compiledVersion() const { return compiledVersion_; }
    // A new plug-in object on every call (main thread).
    std::shared_ptr<VEXOPlugin> makePlugin() const;

private:
    Version compiledVersion_;
    Make make_;
};

struct VEXO_EXPORT PluginEntry {
    static constexpr std::string_view symbol = "vexo_plugin_create";

    // A factory of `make` at the version this code is compiled with, as an opaque pointer that owns
    // the one reference to it. Inline on purpose: the version is the plug-in's own compiled-in one.
    static void* exportFactory(PluginFactory::Make make) {
        return handOver(std::make_shared<PluginFactory>(VEXOKit::compiledVersion, std::move(make)));
    }
    // The factory behind a pointer made by an entry function, taking over its one reference. Each
    // pointer is taken exactly once; a null pointer gives null.
    static std::shared_ptr<PluginFactory> take(void* pointer);

private:
    static void* handOver(std::shared_ptr<PluginFactory> factory);
};

// The type of the entry function.
using PluginEntryFunction = void* (*)();

}  // namespace vexo

template <>
struct std::hash<vexo::Version> {
    VEXO_EXPORT std::size_t operator()(const vexo::Version& version) const noexcept;
};
