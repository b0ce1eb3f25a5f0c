// A plug-in built only for tests that claims another kit release than the one it is built with:
// its minor version is CLAIMED_MINOR_STEP ahead and its patch CLAIMED_PATCH_STEP ahead. It
// registers one command, so a test sees whether the host activated it.

#include "Kit/PluginScope.h"
#include "Kit/VEXOPlugin.h"

#include <memory>

namespace vexo::otherrelease {

namespace {

class OtherReleasePlugin : public VEXOPlugin {
public:
    void activate(std::shared_ptr<PluginScope> scope) override {
        scope->command("hello", "Hello", std::nullopt, std::nullopt, nullptr, [] {});
    }
};

}  // namespace

}  // namespace vexo::otherrelease

// PluginEntry::exportFactory always states the kit version it is compiled with, so this entry
// hands over its factory the way the kit does (one heap-held reference for PluginEntry::take), with
// the version of the release it pretends to come from.
extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    constexpr vexo::Version claimed{vexo::VEXOKit::compiledVersion.major,
                                    vexo::VEXOKit::compiledVersion.minor + CLAIMED_MINOR_STEP,
                                    vexo::VEXOKit::compiledVersion.patch + CLAIMED_PATCH_STEP};
    auto factory = std::make_shared<vexo::PluginFactory>(
        claimed, [] { return std::make_shared<vexo::otherrelease::OtherReleasePlugin>(); });
    return new std::shared_ptr<vexo::PluginFactory>(std::move(factory));
}
